// Checks of a run's paths and the reasons a game cannot start.
#include "core/run_checks.h"

#include "base/host.h"
#include "config/compiled_config.h"
#include "config/config_file.h"
#include "platform/platform.h"

namespace tov {

namespace {

// Turns failed preconditions into messages for the user, with an empty string meaning no problem.
// checkRunPaths looks at the paths of a run before it starts and stops at the first bad one. The
// two failure functions are different: they are called once loading has failed, do not test for
// success, and narrow the cause down from the most specific to the most general.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "out.png" gives ".", "/out.png" gives "/" and "shots/out.png" gives "shots", so the result
    // can be tested as a directory in each case.
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string checkOutput(const char* option, const std::string& path) {
    // An empty path means the output was not asked for.
    if (path.empty()) return {};
    if (platform::isDirectory(path))
        return std::string("cannot write ") + option + " " + path + ": it is a directory";
    const std::string dir = directoryOf(path);
    if (!platform::isDirectory(dir))
        return std::string("cannot write ") + option + " " + path + ": no directory " + dir;
    return {};
}

}  // namespace

std::string checkRunPaths(const RunOptions& options) {
    const std::string& game = options.gameDirectory;
    // An empty game directory stands for the working directory and is not checked.
    if (!game.empty()) {
        if (!platform::isDirectory(game)) return "no game directory " + game;
        if (!platform::isReadableDirectory(game)) return "cannot read the game directory " + game;
    }
    // The pairs point at the strings in options without copying them. Their order decides which
    // problem is reported when several outputs are bad.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--screenshot", &options.screenshotFile},
        {"--dump-vars", &options.dumpVarsFile},
        {"--trace", &options.traceFile},
        {"--audio-out", &options.audioOutFile},
    };
    for (const auto& [option, path] : outputs) {
        std::string problem = checkOutput(option, *path);
        if (!problem.empty()) return problem;
    }
    return {};
}

std::string configurationFailure() {
    const std::string& base = host().baseDirectory;
    const std::string text = textConfigPath();
    // A text configuration that is present here must be one that failed to load, so its existence
    // is enough to blame it before the compiled one is considered.
    if (!text.empty()) return "the configuration " + text + " cannot be read";
    const platform::Resolved compiled =
        platform::resolveGamePath(base, "", kCompiledConfigName, true);
    if (compiled.error == platform::PathError::None)
        return "the compiled configuration " + compiled.path +
               " cannot be used and there is no tovcfg.txt beside it";
    return "no configuration: neither tovcfg.txt nor tovcfg.ecf is in " + base +
           " (nor tovcfg.txt in its Config directory)";
}

std::string startScriptFailure(const std::string& startScript, bool textConfigLoaded,
                               bool sectionFound) {
    // Tested first because a missing section also leaves the start script empty and would be
    // reported as a missing key. For a compiled configuration sectionFound is ignored.
    if (textConfigLoaded && !sectionFound)
        return "tovcfg.txt has no #Config section, so it names no start script (is it a "
               "configuration file?)";
    if (startScript.empty()) return "the configuration names no start script (STARTSCRIPT)";
    return "start script \"" + platform::sjisToUtf8(startScript) + "\" not found";
}

}  // namespace tov
