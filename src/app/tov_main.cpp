// main() of tov: argument parsing only; the engine does the rest.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tov 0.1.0\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: tov [options] [GAME_DIR]\n");
            return 0;
        }
    }
    std::fprintf(stderr, "tov: nothing to run yet\n");
    return 1;
}
