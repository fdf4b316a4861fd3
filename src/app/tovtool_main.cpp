// main() of tovtool: argument parsing only; the archive tools live in the library.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tovtool 0.1.0\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: tovtool COMMAND ...\n");
            return 0;
        }
    }
    std::fprintf(stderr, "usage: tovtool COMMAND ...\n");
    return 1;
}
