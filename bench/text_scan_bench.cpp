// Clean-up and token scanning throughput (MB/s) over Shift-JIS script text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "config/text_scan.h"

namespace {

// Script-like text: commands with arguments and comments, runs of double-byte characters.
std::string scriptText(size_t size) {
    static const char* pieces[] = {"#SetSprite(bg01.bmp, 0, 0)  // background\r\n",
                                   "\x82\xa0\x82\xa2\x82\xa4\x8a\xbf\x8e\x9a\x95\x5c\r\n",
                                   "#Text \"\x90\x6c\x8a\xd4, \x82\xcd\"\r\n",
                                   "/* block\r\n comment */\r\n", "\t#Wait 30 ; #Jump scene2\r\n"};
    // A fixed seed gives the same text on every run, so timings stay comparable.
    std::mt19937 rng(3);
    std::string out;
    while (out.size() < size) out += pieces[rng() % 5];
    return out;
}

void BM_StripComments(benchmark::State& state) {
    const std::string text = scriptText(1 << 20);
    std::vector<char> buffer(text.size() + 1);
    for (auto _ : state) {
        // stripComments edits the buffer in place, so each round needs the raw text again,
        // terminator included; the copy is part of the measured time.
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        benchmark::DoNotOptimize(tov::stripComments(buffer.data()));
    }
    // The real length, since scriptText adds whole pieces and can pass the size asked for.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StripComments);

void BM_NextTokenWalk(benchmark::State& state) {
    std::string text = scriptText(1 << 20);
    tov::stripComments(text.data());
    text.resize(std::strlen(text.c_str()));
    char token[256];
    for (auto _ : state) {
        for (const char* p = text.c_str(); *p;) {
            int n = tov::nextToken(p, token, sizeof token);
            // Steps over the token and the byte after it, 6 bytes for n = 5; an n of 0 still moves
            // one byte, so the walk ends.
            p += n > 0 ? n + 1 : 1;
            // A token that reaches the terminator puts p one past it, where the loop's *p must not
            // read.
            if (p > text.c_str() + text.size()) break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NextTokenWalk);

}  // namespace

BENCHMARK_MAIN();
