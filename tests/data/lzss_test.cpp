// Tests of the LZSS decoders and encoder: round trips, agreement with the ring decoder, damage.
#include "data/lzss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/data_archive.h"

namespace tov {
namespace {

std::vector<uint8_t> textLike(size_t size, uint32_t seed) {
    static const char* words[] = {"#SetNumber(",      "count",  "=count+1)", "\x82\xa0\x82\xa2",
                                  "\x8a\xbf\x8e\x9a", "#Jump(", "scene",     "\n",
                                  "\x81\x42"};
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const std::string w = words[rng() % 9];
        out.insert(out.end(), w.begin(), w.end());
        if (rng() % 5 == 0) out.push_back(static_cast<uint8_t>('a' + rng() % 26));
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& packed, size_t size, uint32_t ring,
                            uint32_t maxMatch, size_t* produced) {
    std::vector<uint8_t> out(size);
    *produced = LzssDecode(out.data(), size, packed.size(), packed.data(), ring, maxMatch);
    out.resize(*produced);
    return out;
}

TEST(Lzss, EncoderRoundTripsThroughBothDecoders) {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> inputs = {{},
                                                {'a'},
                                                std::vector<uint8_t>(5000, 0),
                                                std::vector<uint8_t>(70000, 'x'),
                                                textLike(100000, 1),
                                                textLike(17, 2)};
    std::vector<uint8_t> noise(30000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    inputs.push_back(noise);
    for (const auto& input : inputs) {
        const std::vector<uint8_t> packed = LzssEncode(input.data(), input.size());
        size_t produced = 0;
        EXPECT_EQ(decode(packed, input.size(), kLzssRingSize, kLzssMaxMatch, &produced), input);
        std::vector<uint8_t> ring(input.size());
        EXPECT_EQ(LzssDecodeRing(ring.data(), ring.size(), packed.size(), packed.data(),
                                 kLzssRingSize, kLzssMaxMatch),
                  input.size());
        EXPECT_EQ(ring, input);
    }
    const auto text = textLike(100000, 3);
    EXPECT_LT(LzssEncode(text.data(), text.size()).size(), text.size() / 3);
}

// Random streams (damaged ones included: any byte string is a stream) and unusual ring sizes
// give exactly the ring decoder's output, whatever the destination size.
TEST(Lzss, AgreesWithRingDecoderOnArbitraryStreams) {
    std::mt19937 rng(11);
    const uint32_t rings[][2] = {{4096, 18}, {4096, 0},     {16, 18 - 2}, {1024, 18},
                                 {8192, 18}, {32768, 4000}, {1, 1}};
    for (int round = 0; round < 3000; ++round) {
        const auto [ring, maxMatch] = rings[round % 7];
        const bool big = round % 50 == 0;  // long enough for the decoder's unchecked fast path
        std::vector<uint8_t> stream(big ? 20000 + rng() % 100 : rng() % 600);
        for (auto& b : stream) b = static_cast<uint8_t>(rng());
        if (round % 3 == 0) {  // mostly matches: long copies that reach into the zeroed ring
            for (size_t i = 0; i < stream.size(); i += 17) stream[i] = 0x01;
        }
        const size_t size = big ? 60000 + rng() % 2000 : rng() % 2000;
        std::vector<uint8_t> ours(size + 1, 0xCC), ref(size + 1, 0xCC);
        const size_t a =
            LzssDecode(ours.data(), size, stream.size(), stream.data(), ring, maxMatch);
        const size_t b =
            LzssDecodeRing(ref.data(), size, stream.size(), stream.data(), ring, maxMatch);
        ASSERT_EQ(a, b) << "round " << round;
        ASSERT_LE(a, size);
        ASSERT_TRUE(std::equal(ours.begin(), ours.begin() + a, ref.begin())) << "round " << round;
        ASSERT_EQ(ours[size], 0xCC) << "wrote past the destination";
    }
}

TEST(Lzss, DamagedStreamsStopAtTheDestinationAndReadZerosFromTheFreshRing) {
    // A flag byte of all pairs, each pair copying 18 bytes from ring position 0 (still zero).
    std::vector<uint8_t> stream = {0x00};
    for (int i = 0; i < 8; ++i) stream.insert(stream.end(), {0x00, 0x0F});
    std::vector<uint8_t> out(50, 0xEE);
    EXPECT_EQ(LzssDecode(out.data(), 40, stream.size(), stream.data(), 4096, 18), 40u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 40), std::vector<uint8_t>(40, 0));
    EXPECT_EQ(out[40], 0xEE);

    // A pair cut in half ends decoding; a literal after the last flag bit is not reached.
    const uint8_t cut[] = {0xFD, 'A', 0x10};
    size_t produced = 0;
    EXPECT_EQ(decode({cut, cut + 3}, 10, 4096, 18, &produced), std::vector<uint8_t>{'A'});

    // Parameters that name no ring produce nothing.
    const uint8_t lit[] = {0xFF, 'a', 'b'};
    for (const auto& [ring, maxMatch] : {std::pair{0u, 0u}, {3000u, 18u}, {16u, 17u}}) {
        EXPECT_FALSE(LzssParametersValid(ring, maxMatch));
        EXPECT_EQ(LzssDecode(out.data(), 10, 3, lit, ring, maxMatch), 0u);
        EXPECT_EQ(LzssDecodeRing(out.data(), 10, 3, lit, ring, maxMatch), 0u);
    }
}

// The stream form reads exactly its packed bytes, so a second stream can follow the first.
TEST(Lzss, StreamFormReadsOnFromWhereTheLastStreamEnded) {
    const std::vector<uint8_t> first = textLike(5000, 4), second = textLike(3000, 5);
    std::vector<uint8_t> file = LzssEncode(first.data(), first.size());
    const size_t firstPacked = file.size();
    const std::vector<uint8_t> packed2 = test::simpleLzss(second);
    file.insert(file.end(), packed2.begin(), packed2.end());
    test::TempGameDir dir;
    auto in = platform::File::open(dir.write("s.bin", file), platform::File::Mode::Read);
    ASSERT_TRUE(in);
    std::vector<uint8_t> out(first.size());
    EXPECT_EQ(LzssDecode(out.data(), out.size(), firstPacked, *in, 4096, 18), first.size());
    EXPECT_EQ(out, first);
    EXPECT_EQ(in->tell(), firstPacked);
    out.assign(second.size(), 0);
    // A packed length beyond the end of the file reads what is there and no more.
    EXPECT_EQ(LzssDecode(out.data(), out.size(), 1u << 30, *in, 4096, 18), second.size());
    EXPECT_EQ(out, second);
}

}  // namespace
}  // namespace tov
