// The block loops behind the scrambler for large buffers: word steps run chunk by chunk, and the
// byte stride as a transposition, each in a portable and an AVX2 variant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tov::scramble_detail {

using ByteTables = std::array<std::array<uint32_t, 256>, 4>;

// One operation on the whole little-endian words of the buffer.
struct WordStep {
    enum Kind : uint8_t {
        kXor,      // every word xor p
        kChain,    // running xor from p
        kUnchain,  // its inverse
        kBits,     // a bit move inside each word
    };
    Kind kind = kXor;
    uint32_t p = 0;
    // kBits: the result is table[0][byte 0] | ... | table[3][byte 3]. When the move is a
    // permutation it also has a form for byte shuffles: the bits of a byte fall in four groups
    // (groupBits[g], a mask of bit positions), each of which moves whole bytes alike (byte i of
    // four words takes byte groupShuffle[g][i] of the same four words); then bit b of every byte
    // goes to one place, the same for all bytes, found by nibble: lowNibble[byte & 15] |
    // highNibble[byte >> 4].
    const ByteTables* table = nullptr;
    bool permutes = false;
    std::array<uint8_t, 4> groupBits{};
    std::array<std::array<uint8_t, 16>, 4> groupShuffle{};
    std::array<uint8_t, 16> lowNibble{};
    std::array<uint8_t, 16> highNibble{};
};

// The byte stride with step s over length bytes (s prime to length), seen as a matrix of
// rows = length / s full rows of s bytes, and a last row of length % s bytes. Byte t * s + c of
// the row side is byte base[c] + t of the column side, except byte 0, which is the column side's
// last byte (base[0] is -1). The forward stride fills the column side from the rows, the inverse
// the rows from the columns.
struct StrideLayout {
    size_t length = 0;
    size_t step = 0;
    size_t rows = 0;
    const ptrdiff_t* base = nullptr;  // step entries
};

struct KernelTable {
    // Runs steps[0..count) (count <= 8) over words whole words of data, each chunk of the
    // buffer through all of them while it is in the cache. carry[i] holds the running value of
    // steps[i] (a chained xor's word before data; p to begin with) and is carried on.
    void (*runWords)(const WordStep* steps, size_t count, uint8_t* data, size_t words,
                     uint32_t* carry);
    // Rows [rowBegin, rowEnd) (0 < rowBegin, rowEnd <= rows) of every column: into the columns of
    // dst from the rows of src (toColumns), or the other way. src and dst do not overlap.
    void (*transpose)(const StrideLayout& layout, const uint8_t* src, uint8_t* dst, bool toColumns,
                      size_t rowBegin, size_t rowEnd);
};

// Built for the baseline instruction set of the target.
extern const KernelTable kPortableScrambleKernels;
// Built for AVX2; only to be used when the processor has it.
extern const KernelTable kAvx2ScrambleKernels;

// The table the scrambler uses now.
const KernelTable& activeScrambleKernels();

// The portable loops, for the AVX2 variant's edges and the cases it leaves to them.
void runWordsPortable(const WordStep* steps, size_t count, uint8_t* data, size_t words,
                      uint32_t* carry);
void transposePortable(const StrideLayout& layout, const uint8_t* src, uint8_t* dst, bool toColumns,
                       size_t rowBegin, size_t rowEnd);

// Words per chunk of runWords: 4 KiB, well inside the first-level cache.
inline constexpr size_t kChunkWords = 1024;

}  // namespace tov::scramble_detail
