// main() of tov: argument parsing only; the engine does the rest.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config_report.h"

namespace {

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: tov [options] [GAME_DIR]\n"
                 "  --config GAME_DIR [--desktop WxH]  print the effective configuration as JSON\n"
                 "  --version                          print the version\n"
                 "  --help                             print this text\n");
}

// "WxH" with two positive numbers.
bool parseSize(const char* text, int* width, int* height) {
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* second = end + 1;
    const long h = std::strtol(second, &end, 10);
    if (end == second || *end != 0 || w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool config = false;
    tov::ConfigReportOptions report;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tov 0.1.0\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--config") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tov: --config needs a game directory\n");
                return 1;
            }
            config = true;
            report.gameDirectory = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--desktop") == 0) {
            if (i + 1 >= argc ||
                !parseSize(argv[i + 1], &report.desktopWidth, &report.desktopHeight)) {
                std::fprintf(stderr, "tov: --desktop needs a size WxH\n");
                return 1;
            }
            ++i;
            continue;
        }
        std::fprintf(stderr, "tov: unknown argument %s\n", argv[i]);
        usage(stderr);
        return 1;
    }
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
    std::fprintf(stderr, "tov: nothing to run yet\n");
    return 1;
}
