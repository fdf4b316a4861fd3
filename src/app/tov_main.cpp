// main() of tov: argument parsing only; the engine does the rest.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config_report.h"
#include "core/engine.h"
#include "core/run_options.h"
#include "script/game_check.h"

namespace {

// Turns the command line into one of several runs: print and exit, lint a game, report its
// configuration, or start the engine. The parsers and bad() serve main(), which walks the
// arguments once and fills both a run record and a report record. --version, --help and --check
// act as soon as the walk reaches them, so what follows them is not parsed. The report and the
// engine wait until the walk is over, because they depend on options that may stand in any order.
// The status of whichever run was chosen becomes the exit status.
void usage(FILE* to) {
    std::fprintf(
        to,
        "usage: tov [options] [GAME_DIR]\n"
        "  GAME_DIR                 the game's directory (default: the current one)\n"
        "  --headless               no window, no audio, virtual clock\n"
        "  --real-time              with --headless: the real clock, frames paced as in a window\n"
        "  --frames N               stop after N frames\n"
        "  --input FILE             timed input (headless): FRAME click [X Y] | rclick |\n"
        "                           tap [X Y] | rtap | move X Y | key NAME |\n"
        "                           hold NAME FRAMES | wheel N | menu ID\n"
        "  --answer LIST            message-box and dialog answers (headless):\n"
        "                           yes,no,ok,cancel,text:STRING,click:ID\n"
        "  --screenshot FILE.png    write the last shown frame at exit\n"
        "  --dump-vars FILE.json    write the normal and system variables at exit\n"
        "  --trace FILE             one line per started command: FILE:LINE COMMAND\n"
        "  --audio-out FILE.wav     write the whole mix (headless: 44.1 kHz 16-bit stereo)\n"
        "  --seed N                 fixed random seed\n"
        "  --debug, -debug          debug mode (debug keys)\n"
        "  --no-flip, -noflip       do not flip\n"
        "  --rebuild-config         compile tovcfg.txt again, replacing tovcfg.ecf\n"
        "  --config GAME_DIR [--desktop WxH]  print the effective configuration as JSON\n"
        "  --check GAME_DIR         lint the configuration and scripts without running them:\n"
        "                           file:line: message; exit 0 clean, 2 with findings\n"
        "  --version                print the version\n"
        "  --help                   print this text\n"
        "exit status: 0 ended or quit, 2 script or fatal error or the game cannot start,\n"
        "             1 bad invocation, missing game directory or an output not written\n");
}

// "WxH" with two positive numbers.
bool parseSize(const char* text, int* width, int* height) {
    // Each strtol call leaves end at the first character it did not use. For "640x480" the first
    // stops at the x with w = 640, the second starts behind it and must reach the terminating
    // zero. "640x" fails because the second call uses nothing.
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    // A number too big for long comes back as the largest long, so the 65535 bound also rejects
    // overflow without looking at errno. The outputs are written only after this test, so a
    // refused size leaves the caller's values as they were.
    if (end == second || *end != 0 || w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// A whole non-negative decimal number up to limit.
bool parseCount(const char* text, unsigned long long limit, unsigned long long* out) {
    // strtoull itself takes a minus sign and wraps the value round, so a leading sign has to be
    // refused before the call.
    if (!text || !*text || *text == '-' || *text == '+') return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an old error would otherwise reject
    // a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // Text without digits needs no test of its own: for "abc" end stays at the a, which is not the
    // terminating zero. "12x" fails the same way.
    if (*end != 0 || errno != 0 || v > limit) return false;
    *out = v;
    return true;
}

// Returns the exit status 1, so that main() can report and leave in one statement.
int bad(const char* message) {
    std::fprintf(stderr, "tov: %s\n", message);
    usage(stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool config = false;
    tov::ConfigReportOptions report;
    tov::RunOptions run;
    bool headlessOnly = false;
    // Joins the arguments before the parsing loop, which skips over option values. No quotes are
    // added, so an argument containing a space can't be told from two arguments.
    for (int i = 1; i < argc; ++i) {
        if (!run.commandLine.empty()) run.commandLine += ' ';
        run.commandLine += argv[i];
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Must be tested before argv[i + 1] is used as a value; the || chains below rely on it
        // coming first.
        const bool hasValue = i + 1 < argc;
        auto is = [&](const char* name) { return std::strcmp(arg, name) == 0; };
        if (is("--version")) {
            std::printf("tov 0.1.0\n");
            return 0;
        }
        if (is("--help")) {
            usage(stdout);
            return 0;
        }
        if (is("--check")) {
            // The directory must be the last argument: "tov --check DIR" has i = 1 and argc = 3.
            // Options before --check are parsed but have no effect on the lint.
            if (!hasValue || i + 2 != argc) return bad("--check takes one game directory");
            const tov::GameCheck check = tov::checkGame(argv[i + 1]);
            if (!check.gameFound) {
                std::fprintf(stderr, "tov: no game directory %s\n", argv[i + 1]);
                return 1;
            }
            std::fputs(tov::formatFindings(check).c_str(), stdout);
            // The summary goes to stderr, so stdout holds nothing but the findings.
            std::fprintf(stderr, "tov: %zu finding%s in %d script%s\n", check.findings.size(),
                         check.findings.size() == 1 ? "" : "s", check.scriptsChecked,
                         check.scriptsChecked == 1 ? "" : "s");
            return check.findings.empty() ? 0 : 2;
        }
        if (is("--config")) {
            if (!hasValue) return bad("--config needs a game directory");
            config = true;
            report.gameDirectory = argv[++i];
        } else if (is("--desktop")) {
            if (!hasValue || !parseSize(argv[i + 1], &report.desktopWidth, &report.desktopHeight))
                return bad("--desktop needs a size WxH");
            ++i;
        } else if (is("--headless")) {
            run.headless = true;
        } else if (is("--real-time")) {
            run.realTime = true;
        } else if (is("--frames")) {
            unsigned long long n = 0;
            // The limit of 2^40 keeps the cast to int64_t below free of overflow.
            if (!hasValue || !parseCount(argv[i + 1], 1ull << 40, &n))
                return bad("--frames needs a number of frames");
            run.frames = static_cast<int64_t>(n);
            ++i;
        } else if (is("--seed")) {
            unsigned long long n = 0;
            // The limit is the largest uint32_t, so the cast below loses nothing.
            if (!hasValue || !parseCount(argv[i + 1], 0xFFFFFFFFull, &n))
                return bad("--seed needs a number from 0 to 4294967295");
            run.seed = static_cast<uint32_t>(n);
            ++i;
        } else if (is("--input") || is("--screenshot") || is("--dump-vars") || is("--trace") ||
                   is("--audio-out")) {
            if (!hasValue || !*argv[i + 1]) return bad("this option needs a file name");
            // The trace file is the fallback of this chain. An option added to the condition above
            // needs its own arm here, or its value would land in traceFile.
            std::string& target = is("--input")        ? run.inputFile
                                  : is("--screenshot") ? run.screenshotFile
                                  : is("--dump-vars")  ? run.dumpVarsFile
                                  : is("--audio-out")  ? run.audioOutFile
                                                       : run.traceFile;
            // Only noted here, since --headless may still follow; the check comes after the loop.
            if (is("--input") || is("--audio-out")) headlessOnly = true;
            target = argv[++i];
        } else if (is("--answer")) {
            if (!hasValue) return bad("--answer needs a list");
            std::string error;
            if (!tov::parseAnswers(argv[++i], &run.answers, &error)) return bad(error.c_str());
            headlessOnly = true;
        } else if (is("--debug") || is("-debug")) {
            run.debug = true;
        } else if (is("--no-flip") || is("-noflip")) {
            run.noFlip = true;
        } else if (is("--rebuild-config")) {
            // A lone "-" fails the next test and is taken as the game directory.
            run.rebuildConfig = true;
        } else if (arg[0] == '-' && arg[1] != 0) {
            std::fprintf(stderr, "tov: unknown option %s\n", arg);
            usage(stderr);
            return 1;
        } else {
            if (!run.gameDirectory.empty()) return bad("only one game directory can be given");
            run.gameDirectory = arg;
        }
    }
    // Decided after the loop so that --desktop may follow --config. The engine's options are
    // accepted beside --config but not used.
    if (config) {
        std::string json;
        std::string error;
        const int status = tov::runConfigReport(report, &json, &error);
        if (status == 0) {
            std::printf("%s\n", json.c_str());
        } else {
            std::fprintf(stderr, "tov: %s\n", error.c_str());
        }
        return status;
    }
    if (headlessOnly && !run.headless) return bad("--input and --answer need --headless");
    if (run.realTime && (!run.headless || !run.inputFile.empty()))
        return bad("--real-time needs --headless and takes no --input");
    return tov::runEngine(run);
}
