// Tests of the scrambler's block loops for large buffers: every variant against the operations
// walked plainly by their definitions, for random keys and lengths around the loops' edges.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/scramble.h"
#include "config/scramble_variant.h"

namespace tov {
namespace {

uint32_t wordAt(const std::vector<uint8_t>& b, size_t k) {
    return b[4 * k] | b[4 * k + 1] << 8 | b[4 * k + 2] << 16 |
           static_cast<uint32_t>(b[4 * k + 3]) << 24;
}
void setWord(std::vector<uint8_t>& b, size_t k, uint32_t w) {
    for (int i = 0; i < 4; ++i) b[4 * k + i] = static_cast<uint8_t>(w >> (8 * i));
}

// One operation by its definition, bit by bit and byte by byte.
void plainOperation(uint8_t code, uint32_t p, std::vector<uint8_t>& b, bool inverse) {
    const size_t words = b.size() / 4, length = b.size();
    switch (code) {
        case kScrambleXor:
            for (size_t k = 0; k < words; ++k) setWord(b, k, wordAt(b, k) ^ p);
            break;
        case kScrambleChainXor: {
            uint32_t before = p;  // the stored word before this one (p before the first)
            for (size_t k = 0; k < words; ++k) {
                const uint32_t w = wordAt(b, k);
                setWord(b, k, w ^ before);
                before = inverse ? w : w ^ before;
            }
            break;
        }
        case kScrambleBitStride:
            for (size_t k = 0; k < words; ++k) {
                const uint32_t w = wordAt(b, k);
                uint32_t out = 0;
                for (uint32_t i = 0; i < 32; ++i) {
                    const uint32_t from = ((i + 1) * p) % 32;
                    if (!inverse) {
                        out |= ((w >> from) & 1u) << i;
                    } else {
                        out = (out & ~(1u << from)) | (((w >> i) & 1u) << from);
                    }
                }
                setWord(b, k, out);
            }
            break;
        case kScrambleByteStride: {
            const std::vector<uint8_t> source = b;
            for (size_t i = 0; i < length; ++i) {
                const size_t j = static_cast<size_t>((uint64_t{i} + 1) * (p % length) % length);
                if (!inverse) {
                    b[i] = source[j];
                } else {
                    b[j] = source[i];
                }
            }
            break;
        }
        default:
            break;
    }
}

void plainScramble(const ScrambleKey& key, std::vector<uint8_t>& b, bool inverse) {
    for (size_t n = 0; n < key.op.size(); ++n) {
        const size_t i = inverse ? key.op.size() - 1 - n : n;
        plainOperation(key.op[i], key.param[i], b, inverse);
    }
}

class ScrambleVariants : public ::testing::TestWithParam<ScrambleVariant> {
  protected:
    void SetUp() override {
        if (!selectScrambleVariant(GetParam())) GTEST_SKIP() << "the processor lacks it";
    }
    void TearDown() override { selectScrambleVariant(before); }

    const ScrambleVariant before = activeScrambleVariant();

    // Scrambles and unscrambles random bytes both ways, checking each result against the plain
    // walk (which is also defined where a parameter makes an operation lossy).
    void check(const ScrambleKey& key, size_t length, std::mt19937& random) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::vector<uint8_t> plain(length);
        for (uint8_t& byte : plain) byte = static_cast<uint8_t>(random());
        for (const bool inverse : {false, true}) {
            std::vector<uint8_t> expected = plain, buffer = plain;
            plainScramble(key, expected, inverse);
            ASSERT_EQ((inverse ? Unscramble : Scramble)(key, buffer.data(), buffer.size()), 1);
            ASSERT_TRUE(buffer == expected) << (inverse ? "inverse" : "forward");
        }
        // Into a buffer of its own, the source left as it was.
        std::vector<uint8_t> expected = plain, in = plain, out(length, 0xA5);
        plainScramble(key, expected, true);
        ASSERT_EQ(UnscrambleInto(key, in.data(), out.data(), length), 1);
        ASSERT_TRUE(out == expected) << "into";
        ASSERT_TRUE(in == plain) << "into";
    }
};

TEST_P(ScrambleVariants, SystemDataKeysMatchTheDefinitionAndRoundTrip) {
    // The system data file's shape of key: xor, bit stride 11, chained xor, byte stride 107, on
    // a payload of about the size of a 20 000-entry index.
    std::mt19937 random(11);
    ScrambleKey key;
    key.op = {kScrambleXor, kScrambleBitStride, kScrambleChainXor, kScrambleByteStride, 0, 0, 0, 0};
    key.param = {
        static_cast<uint32_t>(random()), 11, static_cast<uint32_t>(random()), 107, 0, 0, 0, 0};
    for (size_t length : {size_t{1920452}, size_t{4096}, size_t{4097 * 4 + 3}}) {
        check(key, length, random);
        std::vector<uint8_t> plain(length);
        for (uint8_t& byte : plain) byte = static_cast<uint8_t>(random());
        std::vector<uint8_t> buffer = plain;
        ASSERT_EQ(Scramble(key, buffer.data(), buffer.size()), 1);
        ASSERT_EQ(Unscramble(key, buffer.data(), buffer.size()), 1);
        EXPECT_TRUE(buffer == plain) << length;
    }
}

TEST_P(ScrambleVariants, RandomKeysMatchTheDefinition) {
    // Lengths at the block threshold, across chunk and vector edges and with short last rows;
    // strides odd and even, prime to the length or not, with few rows and with many.
    std::mt19937 random(3);
    const uint8_t codes[] = {
        kScrambleXor, kScrambleChainXor, kScrambleBitStride, kScrambleByteStride, 0, 3};
    const std::vector<size_t> lengths = {4096,  4099,   4100 + 28, 8191,  16384 + 4,
                                         65537, 100003, 262147,    300001};
    for (int round = 0; round < 24; ++round) {
        ScrambleKey key;
        for (size_t i = 0; i < key.op.size(); ++i) {
            key.op[i] = codes[random() % std::size(codes)];
            switch (random() % 4) {
                case 0:
                    key.param[i] =
                        static_cast<uint32_t>(random() % 64);  // small strides, even ones too
                    break;
                case 1:
                    key.param[i] = static_cast<uint32_t>(16 + random() % 48 * 2 +
                                                         1);  // odd, at least 16 columns
                    break;
                case 2:
                    key.param[i] = static_cast<uint32_t>(4093 + random() % 16);
                    break;
                default:
                    key.param[i] = static_cast<uint32_t>(random());
                    break;
            }
        }
        check(key, lengths[round % lengths.size()], random);
    }
}

TEST_P(ScrambleVariants, EveryBitStrideMatchesTheDefinition) {
    std::mt19937 random(7);
    for (uint32_t p = 0; p < 70; ++p) {
        SCOPED_TRACE("p " + std::to_string(p));
        ScrambleKey key;
        key.op[0] = kScrambleBitStride;
        key.param[0] = p + (p % 3 == 0 ? 0x12345600u : 0u);
        check(key, 8192 + 4 * 9 + 1, random);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, ScrambleVariants,
                         ::testing::Values(ScrambleVariant::portable, ScrambleVariant::avx2),
                         [](const auto& variant) {
                             return variant.param == ScrambleVariant::avx2 ? "avx2" : "portable";
                         });

}  // namespace
}  // namespace tov
