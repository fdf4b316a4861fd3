// What the command line asks of a run: the game, the backend, and the headless runner's options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tov {

struct RunOptions {
    std::string gameDirectory;  // host path; empty: the working directory
    bool headless = false;
    // Headless on the real clock with the ordinary message loop (measurements of the idle load).
    bool realTime = false;
    bool debug = false;          // "-debug" / --debug
    bool noFlip = false;         // "-noflip" / --no-flip
    bool rebuildConfig = false;  // compile tovcfg.txt afresh instead of using tovcfg.ecf
    // Headless runner.
    int64_t frames = -1;  // -1: until the game ends
    std::string inputFile;
    std::vector<platform::Answer> answers;
    std::string screenshotFile;
    std::string dumpVarsFile;
    std::string traceFile;
    std::string audioOutFile;  // the headless mix as a WAV file
    std::optional<uint32_t> seed;
    // The whole command line as one text, searched for "-debug" and "-noflip" as the original
    // did (a path holding those words switches them on as well).
    std::string commandLine;
};

// Parses a comma-separated answer list ("yes", "no", "ok", "cancel", "text:STRING"; the text is
// UTF-8, ends at the next comma, and becomes Shift-JIS). An empty list is no answers. False with a
// reason in error on an unknown word.
bool parseAnswers(const std::string& list, std::vector<platform::Answer>* out, std::string* error);

}  // namespace tov
