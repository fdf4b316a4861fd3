// The scrambler's block loops for the baseline instruction set.
#include <algorithm>

#include "base/byte_order.h"
#include "config/scramble_kernels.h"

namespace tov::scramble_detail {

// Applies every step to one chunk before moving to the next. The result equals running each step
// over the whole data in turn, because carry[s] takes a chaining step's running word across chunk
// borders, and on to a later call that passes the same carry.
void runWordsPortable(const WordStep* steps, size_t count, uint8_t* data, size_t words,
                      uint32_t* carry) {
    // Steps past the eighth are ignored, so carry is never indexed beyond 7.
    count = std::min<size_t>(count, 8);
    for (size_t first = 0; first < words; first += kChunkWords) {
        uint8_t* chunk = data + 4 * first;
        const size_t n = std::min(kChunkWords, words - first);
        for (size_t s = 0; s < count; ++s) {
            const WordStep& step = steps[s];
            switch (step.kind) {
                case WordStep::kXor:
                    for (size_t k = 0; k < n; ++k)
                        putU32(chunk + 4 * k, getU32(chunk + 4 * k) ^ step.p);
                    break;
                case WordStep::kChain: {
                    // With carry 1, the words 2, 4 become 3, 7 and carry ends as 7; kUnchain
                    // starting from carry 1 turns 3, 7 back into 2, 4.
                    uint32_t v = carry[s];
                    for (size_t k = 0; k < n; ++k) {
                        v ^= getU32(chunk + 4 * k);
                        putU32(chunk + 4 * k, v);
                    }
                    carry[s] = v;
                    break;
                }
                case WordStep::kUnchain: {
                    uint32_t v = carry[s];
                    for (size_t k = 0; k < n; ++k) {
                        // Read before the store: the next word is undone with this word's chained
                        // value, which the in-place write destroys.
                        const uint32_t old = getU32(chunk + 4 * k);
                        putU32(chunk + 4 * k, old ^ v);
                        v = old;
                    }
                    carry[s] = v;
                    break;
                }
                case WordStep::kBits: {
                    const ByteTables& t = *step.table;
                    for (size_t k = 0; k < n; ++k) {
                        const uint8_t* w = chunk + 4 * k;
                        putU32(chunk + 4 * k, t[0][w[0]] | t[1][w[1]] | t[2][w[2]] | t[3][w[3]]);
                    }
                    break;
                }
            }
        }
    }
}

// A band of rows at a time, so that both the band's rows and the columns' pieces of it stay in
// the cache while the band is moved.
void transposePortable(const StrideLayout& layout, const uint8_t* src, uint8_t* dst, bool toColumns,
                       size_t rowBegin, size_t rowEnd) {
    constexpr size_t kBand = 32;
    const size_t s = layout.step;
    // Rows 0 to 70 go as 0-31, 32-63 and 64-69; an empty range moves nothing.
    for (size_t band = rowBegin; band < rowEnd; band += kBand) {
        const size_t end = std::min(rowEnd, band + kBand);
        for (size_t c = 0; c < s; ++c) {
            // Row r of column c sits at base[c] + r on the column side and at r * s + c on the row
            // side. With s = 3 and base[1] = 10, row 2 pairs byte 12 with byte 7.
            const size_t column =
                static_cast<size_t>(layout.base[c] + static_cast<ptrdiff_t>(band));
            if (toColumns) {
                const uint8_t* row = src + band * s + c;
                uint8_t* out = dst + column;
                for (size_t t = 0; t < end - band; ++t) out[t] = row[t * s];
            } else {
                const uint8_t* in = src + column;
                uint8_t* row = dst + band * s + c;
                for (size_t t = 0; t < end - band; ++t) row[t * s] = in[t];
            }
        }
    }
}

// Constant-initialised, so it is usable even during other files' static initialisation.
constinit const KernelTable kPortableScrambleKernels = {&runWordsPortable, &transposePortable};

}  // namespace tov::scramble_detail
