// main() of tovtool: argument parsing only; the archive tools live in the library.
#include <cstdio>
#include <cstring>
#include <string>

#include "data/archive_tool.h"

namespace {

// Reads a command, one input path and an optional output path, then calls the matching archive
// function. main() first settles what was given and only then checks that it suits the command, so
// the options may come before or after the input. The archive functions collect their text in a
// ToolOutput, which finish() prints before passing their status on.
const char kUsage[] =
    "usage: tovtool pack DIR -o NAME.tov [--store] [--recursive]\n"
    "       tovtool ls NAME.tov\n"
    "       tovtool extract NAME.tov -o DIR\n"
    "       tovtool verify NAME.tov\n";

int usage() {
    std::fputs(kUsage, stderr);
    return tov::kToolBadInvocation;
}

// output must stay a reference: callers pass it beside the call that fills it, and a copy could be
// made before that call ran.
int finish(int status, const tov::ToolOutput& output) {
    std::fputs(output.out.c_str(), stdout);
    std::fputs(output.err.c_str(), stderr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A separate first pass, so these two work in any position and with any command.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tovtool 0.1.0\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (argc < 3) return usage();
    const std::string command = argv[1];
    std::string input, outputPath;
    bool store = false, recursive = false;
    for (int i = 2; i < argc; ++i) {
        // A trailing -o has no value, fails this test and ends in the usage branch below, as does
        // --store with a command other than pack.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            outputPath = argv[++i];
        } else if (std::strcmp(argv[i], "--store") == 0 && command == "pack") {
            store = true;
        } else if (std::strcmp(argv[i], "--recursive") == 0 && command == "pack") {
            recursive = true;
        } else if (argv[i][0] == '-' || !input.empty()) {
            return usage();
        } else {
            input = argv[i];
        }
    }
    if (input.empty()) return usage();

    tov::ToolOutput output;
    if (command == "pack" && !outputPath.empty()) {
        tov::PackOptions options;
        options.store = store;
        options.recursive = recursive;
        return finish(tov::PackArchive(input, outputPath, options, output), output);
    }
    if (command == "extract" && !outputPath.empty()) {
        return finish(tov::ExtractArchive(input, outputPath, output), output);
    }
    // ls and verify write no file, so giving them -o is refused instead of ignored.
    if (command == "ls" && outputPath.empty()) {
        return finish(tov::ListArchive(input, output), output);
    }
    if (command == "verify" && outputPath.empty()) {
        return finish(tov::VerifyArchive(input, output), output);
    }
    // Reached by an unknown command, and by pack or extract without -o.
    return usage();
}
