// Tests of the block scrambler: each operation against hand-worked values, round trips, key form.
#include "config/scramble.h"

#include <gtest/gtest.h>

#include <numeric>

#include <cstring>
#include <string>
#include <vector>

#include "base/host.h"

namespace tov {
namespace {

std::vector<uint8_t> words(std::initializer_list<uint32_t> ws, std::string tail = {}) {
    std::vector<uint8_t> out;
    for (uint32_t w : ws) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

ScrambleKey oneOp(uint8_t code, uint32_t p, int slot = 0) {
    ScrambleKey key;
    key.op[slot] = code;
    key.param[slot] = p;
    return key;
}

struct OpCase {
    const char* what;
    ScrambleKey key;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> scrambled;
};

TEST(Scramble, EachOperationGivesTheHandWorkedResult) {
    const std::vector<OpCase> cases = {
        {"xor leaves the trailing bytes", oneOp(1, 0xFF00FF00), words({0x12345678}, "xy"),
         words({0xED34A978}, "xy")},
        {"chained xor runs from the parameter", oneOp(2, 0x10), words({1, 2, 3}, "z"),
         words({0x11, 0x13, 0x10}, "z")},
        {"bit stride 1 rotates each word right", oneOp(4, 1), words({0x00000001, 0x00000006}),
         words({0x80000000, 0x00000003})},
        {"bit stride 33 is stride 1", oneOp(4, 33), words({0x00000001}), words({0x80000000})},
        {"byte stride 1 rotates all bytes left", oneOp(8, 1),
         std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'},
         std::vector<uint8_t>{'b', 'c', 'd', 'e', 'a'}},
        {"byte stride 2 over 5 bytes", oneOp(8, 2), std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'},
         std::vector<uint8_t>{'c', 'e', 'b', 'd', 'a'}},
        {"unknown codes do nothing", oneOp(3, 0xFFFFFFFF), words({7, 8}), words({7, 8})},
        {"an operation in a later slot runs", oneOp(1, 0xFFFFFFFF, 7), words({0}),
         words({0xFFFFFFFF})},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> buffer = c.plain;
        EXPECT_EQ(Scramble(c.key, buffer.data(), buffer.size()), 1) << c.what;
        EXPECT_EQ(buffer, c.scrambled) << c.what;
        EXPECT_EQ(Unscramble(c.key, buffer.data(), buffer.size()), 1) << c.what;
        EXPECT_EQ(buffer, c.plain) << c.what;
    }
}

TEST(Scramble, OperationsRunInKeyOrderAndUndoInReverse) {
    // xor then chain differs from chain then xor; the inverse must undo the right order.
    ScrambleKey key;
    key.op = {1, 2, 0, 0, 0, 0, 0, 0};
    key.param = {0xF0F0F0F0, 0x01020304, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> buffer = words({0x11111111, 0x22222222});
    Scramble(key, buffer.data(), buffer.size());
    // word0: (0x11111111 ^ F0F0F0F0) ^ 01020304 ; word1: word0 ^ (0x22222222 ^ F0F0F0F0)
    const uint32_t w0 = 0x11111111u ^ 0xF0F0F0F0u ^ 0x01020304u;
    const uint32_t w1 = w0 ^ 0x22222222u ^ 0xF0F0F0F0u;
    EXPECT_EQ(buffer, words({w0, w1}));
}

TEST(Scramble, FullKeysRoundTripForEveryLength) {
    ScrambleKey key;
    key.op = {8, 4, 2, 1, 8, 4, 9, 2};
    key.param = {7, 0x1234567, 0xDEADBEEF, 0xCAFEBABE, 11, 5, 3, 0x55555555};
    for (size_t length = 0; length < 40; ++length) {
        // Code 8 needs a parameter sharing no factor with the length: 7 and 11 both, for all of
        // these lengths except multiples of 7 or 11.
        if (length % 7 == 0 || length % 11 == 0) continue;
        std::vector<uint8_t> plain(length);
        for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 37 + 5);
        std::vector<uint8_t> buffer = plain;
        ASSERT_EQ(Scramble(key, buffer.data(), buffer.size()), 1);
        if (length >= 4) {
            EXPECT_NE(buffer, plain) << length;
        }
        std::vector<uint8_t> out(length);
        ASSERT_EQ(UnscrambleInto(key, buffer.data(), out.data(), length), 1);
        EXPECT_EQ(out, plain) << length;
        ASSERT_EQ(Unscramble(key, buffer.data(), buffer.size()), 1);
        EXPECT_EQ(buffer, plain) << length;
    }
}

TEST(Scramble, NonPermutingParametersAreNotReversible) {
    std::vector<uint8_t> plain = {'a', 'b', 'c', 'd'};
    std::vector<uint8_t> buffer = plain;
    ScrambleKey bytes = oneOp(8, 2);  // shares the factor 2 with the length 4
    Scramble(bytes, buffer.data(), buffer.size());
    Unscramble(bytes, buffer.data(), buffer.size());
    EXPECT_NE(buffer, plain);

    buffer = words({0x89ABCDEF});
    ScrambleKey bits = oneOp(4, 2);  // an even bit stride
    Scramble(bits, buffer.data(), buffer.size());
    Unscramble(bits, buffer.data(), buffer.size());
    EXPECT_NE(buffer, words({0x89ABCDEF}));
}

TEST(Scramble, EmptyOrNullBufferIsLeftAlone) {
    ScrambleKey key = oneOp(8, 3);
    EXPECT_EQ(Scramble(key, nullptr, 10), 1);
    uint8_t one = 9;
    EXPECT_EQ(Unscramble(key, &one, 0), 1);
    EXPECT_EQ(one, 9);
}

TEST(ScrambleKey, FileFormIsOpsThenLittleEndianParameters) {
    ScrambleKey key;
    key.op = {1, 2, 4, 8, 0, 0, 0, 0xFF};
    for (uint32_t i = 0; i < 8; ++i) key.param[i] = 0x01020304u * (i + 1);
    uint8_t bytes[kScrambleKeySize] = {};
    key.serialise(bytes);
    EXPECT_EQ(std::memcmp(bytes, "\x01\x02\x04\x08\x00\x00\x00\xFF", 8), 0);
    EXPECT_EQ(bytes[8], 0x04);
    EXPECT_EQ(bytes[11], 0x01);
    EXPECT_EQ(bytes[36], static_cast<uint8_t>(0x01020304u * 8));
    EXPECT_EQ(bytes[39], static_cast<uint8_t>((0x01020304u * 8) >> 24));
    EXPECT_EQ(ScrambleKey::deserialise(bytes), key);
}

TEST(Scramble, StridesOfLargeBuffersFollowTheirDefinitionByteForByte) {
    // The definitions, walked plainly: byte i of the result is byte ((i + 1) * p) mod length of
    // the source, the inverse scatters the other way (the last write wins where p is not
    // prime to the length); result bit i of a word is source bit ((i + 1) * p) mod 32.
    struct Case {
        size_t length;
        uint32_t p;
    };
    for (const Case& c : {Case{100000, 3}, Case{65537, 107}, Case{300001, 4093}, Case{300001, 4099},
                          Case{99999, 9}, Case{6400, 100}}) {
        SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.p));
        std::vector<uint8_t> source(c.length);
        for (size_t i = 0; i < c.length; ++i) source[i] = static_cast<uint8_t>(i * 131 + i / 7);
        std::vector<uint8_t> forward(c.length), backward(c.length);
        size_t j = c.p % c.length;
        for (size_t i = 0; i < c.length; ++i) {
            forward[i] = source[j];
            backward[j] = source[i];
            j = (j + c.p % c.length) % c.length;
        }
        std::vector<uint8_t> buffer = source;
        ASSERT_EQ(Scramble(oneOp(kScrambleByteStride, c.p), buffer.data(), buffer.size()), 1);
        EXPECT_TRUE(buffer == forward);
        buffer = source;
        ASSERT_EQ(Unscramble(oneOp(kScrambleByteStride, c.p), buffer.data(), buffer.size()), 1);
        // Where p shares a factor with the length some bytes are never written, and the copy
        // keeps what was there: only the reversible cases are compared.
        if (std::gcd(static_cast<size_t>(c.p), c.length) == 1) {
            EXPECT_TRUE(buffer == backward);
        }
    }
    for (uint32_t p = 0; p < 64; ++p) {
        const uint32_t word = 0x9E3779B9u * (p + 1);
        uint32_t forward = 0, backward = 0;
        for (uint32_t i = 0; i < 32; ++i) {
            const uint32_t from = ((i + 1) * p) % 32;
            forward |= ((word >> from) & 1u) << i;
            backward = (backward & ~(1u << from)) | (((word >> i) & 1u) << from);
        }
        std::vector<uint8_t> buffer = words({word});
        Scramble(oneOp(kScrambleBitStride, p), buffer.data(), buffer.size());
        EXPECT_EQ(buffer, words({forward})) << p;
        buffer = words({word});
        Unscramble(oneOp(kScrambleBitStride, p), buffer.data(), buffer.size());
        EXPECT_EQ(buffer, words({backward})) << p;
    }
}

}  // namespace
}  // namespace tov
