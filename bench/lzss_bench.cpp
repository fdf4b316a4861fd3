// LZSS decode throughput (MB/s of output) beside the plain ring decoder and zlib's inflate.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/lzss.h"

namespace {

// Compares three decoders on three kinds of 4 MiB input: script-like text, gradient artwork and
// random bytes. Each input is generated from a fixed seed and packed once, on first use, then kept
// for the later benchmarks. The two LZSS decoders read the same packed stream, so their difference
// is the decoder alone, while zlib reads its own stream of the same plain data. A shared last step
// checks the output and reports speed in plain bytes, which makes the figures comparable across
// formats.
constexpr size_t kSize = 4 << 20;

// Shift-JIS-like script text: commands, ASCII words and double-byte characters in runs.
std::vector<uint8_t> textLike() {
    static const char* pieces[] = {
        "#SetNumber(",      "count=count+1)\n", "\x82\xa0\x82\xa2\x82\xa4",
        "\x8a\xbf\x8e\x9a", "#Jump(scene",      ")\n",
        "\x81\x41",         "\x81\x42\n",       "#Wait(30)\n",
        "\x83\x4a\x83\x5e", "#SetSprite(",      "bg01.bmp,0,0)\n",
        "\x90\x6c\x8a\xd4", "\x82\xcd\x82\xa9"};
    std::mt19937 rng(1);
    std::vector<uint8_t> out;
    while (out.size() < kSize) {
        const char* p = pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
        out.insert(out.end(), p, p + std::strlen(p));
        // About one piece in four is followed by a random byte pair, with a first byte from 0x88
        // to 0x97 and a second from 0x40 to 0xFB. This breaks up the repeats, which would
        // otherwise pack too well.
        if (rng() % 4 == 0) {
            out.push_back(static_cast<uint8_t>(0x88 + rng() % 0x10));
            out.push_back(static_cast<uint8_t>(0x40 + rng() % 0xBC));
        }
    }
    // The last piece can run past kSize, so the tail is cut, possibly in the middle of a
    // character.
    out.resize(kSize);
    return out;
}

// 24-bit artwork: smooth gradients with a little noise, as painted backgrounds are.
std::vector<uint8_t> bitmapLike() {
    std::mt19937 rng(2);
    std::vector<uint8_t> out(kSize);
    // Bytes per row: 800 pixels of three bytes, without padding.
    const size_t width = 800 * 3;
    for (size_t i = 0; i < kSize; ++i) {
        const size_t x = (i % width) / 3, y = i / width;
        const unsigned channel = static_cast<unsigned>(i % 3);
        // The brightness steps every 8 pixels across and every 6 rows down, faster in the higher
        // channels. At x = 16, y = 12, channel 2 it is (2 + 2) * 3 = 12. The mask lets it wrap
        // from 255 to 0.
        unsigned v = static_cast<unsigned>((x / 8 + y / 6) * (channel + 1)) & 0xFF;
        // One byte in eight, on average, gets 0 to 2 added, so runs are broken often but by
        // little.
        if (rng() % 8 == 0) v = (v + rng() % 3) & 0xFF;
        out[i] = static_cast<uint8_t>(v);
    }
    return out;
}

// Random bytes hold next to no repeats, so the packed streams come out about as large as the input
// or larger.
std::vector<uint8_t> incompressible() {
    std::mt19937 rng(3);
    std::vector<uint8_t> out(kSize);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

struct Sample {
    std::vector<uint8_t> plain;
    std::vector<uint8_t> lzss;
    std::vector<uint8_t> zlib;
};

// Makes a sample when it is first asked for and returns the stored one afterwards. The decoders
// call it ahead of their timed loop, so generating and packing are not measured. The made flags
// have no lock, so calls must come from one thread at a time.
const Sample& sample(int which) {
    static Sample samples[3];
    static bool made[3] = {};
    Sample& s = samples[which];
    if (!made[which]) {
        s.plain = which == 0 ? textLike() : which == 1 ? bitmapLike() : incompressible();
        s.lzss = tov::LzssEncode(s.plain.data(), s.plain.size());
        // compress2 needs the buffer's capacity in packed and replaces it with the length written.
        // The buffer starts at zlib's worst-case bound and is then cut to that length, so the
        // ratio counts real bytes.
        uLongf packed = compressBound(static_cast<uLong>(s.plain.size()));
        s.zlib.resize(packed);
        compress2(s.zlib.data(), &packed, s.plain.data(), static_cast<uLong>(s.plain.size()), 6);
        s.zlib.resize(packed);
        made[which] = true;
    }
    return s;
}

// ratio: packed bytes per plain byte of the stream this decoder read.
void finish(benchmark::State& state, const Sample& s, const std::vector<uint8_t>& out,
            const std::vector<uint8_t>& packed) {
    // Runs after the timed loop, so it costs no measured time. It sees the output of the last
    // decode only, as each one overwrites the same buffer.
    if (out != s.plain) state.SkipWithError("decoded output differs from the input");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.plain.size()));
    state.counters["ratio"] = static_cast<double>(packed.size()) / s.plain.size();
}

void Ours(benchmark::State& state, int which) {
    const Sample& s = sample(which);
    std::vector<uint8_t> out(s.plain.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(tov::LzssDecode(out.data(), out.size(), s.lzss.size(),
                                                 s.lzss.data(), tov::kLzssRingSize,
                                                 tov::kLzssMaxMatch));
        // Makes the compiler treat the output buffer as read, so the decoder's writes cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    finish(state, s, out, s.lzss);
}

void Ring(benchmark::State& state, int which) {
    const Sample& s = sample(which);
    std::vector<uint8_t> out(s.plain.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(tov::LzssDecodeRing(out.data(), out.size(), s.lzss.size(),
                                                     s.lzss.data(), tov::kLzssRingSize,
                                                     tov::kLzssMaxMatch));
        benchmark::ClobberMemory();
    }
    finish(state, s, out, s.lzss);
}

void Zlib(benchmark::State& state, int which) {
    const Sample& s = sample(which);
    std::vector<uint8_t> out(s.plain.size());
    for (auto _ : state) {
        // Set again in each iteration because uncompress takes the capacity in it and overwrites
        // it with the decoded length.
        uLongf size = static_cast<uLongf>(out.size());
        benchmark::DoNotOptimize(
            uncompress(out.data(), &size, s.zlib.data(), static_cast<uLong>(s.zlib.size())));
        benchmark::ClobberMemory();
    }
    finish(state, s, out, s.zlib);
}

// In the order of the indexes sample() uses; a new kind of data must be added in both places.
const char* kNames[] = {"text", "bitmap", "incompressible"};

int registerAll() {
    for (int which = 0; which < 3; ++which) {
        const std::string data = kNames[which];
        benchmark::RegisterBenchmark(("lzss/ours/" + data).c_str(), Ours, which);
        benchmark::RegisterBenchmark(("lzss/ring/" + data).c_str(), Ring, which);
        benchmark::RegisterBenchmark(("lzss/zlib/" + data).c_str(), Zlib, which);
    }
    return 0;
}
// The initialiser does the registering, so it happens before main and the benchmarks are known
// when the runner starts.
const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
