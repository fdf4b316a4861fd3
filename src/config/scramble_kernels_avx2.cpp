// The scrambler's block loops built for AVX2, chosen at run time on processors that have it.
#include "config/scramble_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>

// Everything below is compiled for AVX2 and has internal linkage, so no function of this file can
// be picked by the linker for code that runs on a processor without it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

namespace {

using tov::scramble_detail::kChunkWords;
using tov::scramble_detail::StrideLayout;
using tov::scramble_detail::WordStep;

inline __m256i load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void store(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Eight words at a time; the tail (fewer than eight) goes to the portable loop, which takes the
// running value on from the carried one.
size_t vectorWords(const WordStep& step, uint8_t* chunk, size_t n, uint32_t& carry) {
    const size_t whole = n / 8 * 8;
    switch (step.kind) {
        case WordStep::kXor: {
            const __m256i p = _mm256_set1_epi32(static_cast<int>(step.p));
            for (size_t k = 0; k < whole; k += 8)
                store(chunk + 4 * k, _mm256_xor_si256(load(chunk + 4 * k), p));
            return whole;
        }
        case WordStep::kChain: {
            // A prefix xor inside each 128-bit lane, the low lane's last word into the high lane,
            // then the running value of the words before.
            const __m256i last = _mm256_set1_epi32(7);
            const __m256i lowLast = _mm256_set1_epi32(3);
            __m256i running = _mm256_set1_epi32(static_cast<int>(carry));
            for (size_t k = 0; k < whole; k += 8) {
                __m256i v = load(chunk + 4 * k);
                v = _mm256_xor_si256(v, _mm256_slli_si256(v, 4));
                v = _mm256_xor_si256(v, _mm256_slli_si256(v, 8));
                const __m256i low = _mm256_permutevar8x32_epi32(v, lowLast);
                v = _mm256_xor_si256(v, _mm256_blend_epi32(_mm256_setzero_si256(), low, 0xF0));
                v = _mm256_xor_si256(v, running);
                store(chunk + 4 * k, v);
                running = _mm256_permutevar8x32_epi32(v, last);
            }
            carry = static_cast<uint32_t>(_mm256_cvtsi256_si32(running));
            return whole;
        }
        case WordStep::kUnchain: {
            // Each word xor the stored word before it.
            const __m256i last = _mm256_set1_epi32(7);
            const __m256i before = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
            __m256i previous = _mm256_set1_epi32(static_cast<int>(carry));
            for (size_t k = 0; k < whole; k += 8) {
                const __m256i v = load(chunk + 4 * k);
                const __m256i shifted =
                    _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, before), previous, 0x01);
                store(chunk + 4 * k, _mm256_xor_si256(v, shifted));
                previous = _mm256_permutevar8x32_epi32(v, last);
            }
            carry = static_cast<uint32_t>(_mm256_cvtsi256_si32(previous));
            return whole;
        }
        case WordStep::kBits: {
            if (!step.permutes) return 0;
            __m256i group[4], shuffle[4];
            for (int g = 0; g < 4; ++g) {
                group[g] = _mm256_set1_epi8(static_cast<char>(step.groupBits[g]));
                shuffle[g] = _mm256_broadcastsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(step.groupShuffle[g].data())));
            }
            const __m256i low = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(step.lowNibble.data())));
            const __m256i high = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(step.highNibble.data())));
            const __m256i nibble = _mm256_set1_epi8(0x0F);
            for (size_t k = 0; k < whole; k += 8) {
                const __m256i v = load(chunk + 4 * k);
                __m256i y = _mm256_and_si256(_mm256_shuffle_epi8(v, shuffle[0]), group[0]);
                for (int g = 1; g < 4; ++g) {
                    y = _mm256_or_si256(
                        y, _mm256_and_si256(_mm256_shuffle_epi8(v, shuffle[g]), group[g]));
                }
                const __m256i l = _mm256_shuffle_epi8(low, _mm256_and_si256(y, nibble));
                const __m256i h =
                    _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(y, 4), nibble));
                store(chunk + 4 * k, _mm256_or_si256(l, h));
            }
            return whole;
        }
    }
    return 0;
}

void runWords(const WordStep* steps, size_t count, uint8_t* data, size_t words, uint32_t* carry) {
    count = std::min<size_t>(count, 8);
    for (size_t first = 0; first < words; first += kChunkWords) {
        uint8_t* chunk = data + 4 * first;
        const size_t n = std::min(kChunkWords, words - first);
        for (size_t s = 0; s < count; ++s) {
            const size_t done = vectorWords(steps[s], chunk, n, carry[s]);
            if (done < n)
                tov::scramble_detail::runWordsPortable(&steps[s], 1, chunk + 4 * done, n - done,
                                                       &carry[s]);
        }
    }
}

// The 16 x 16 byte transposition of each 128-bit lane: four rounds of interleaving register i
// with register i + 8 move (register r, byte b) to (byte b, register r).
inline void transpose16(__m256i (&x)[16]) {
    for (int round = 0; round < 4; ++round) {
        __m256i y[16];
        for (int i = 0; i < 8; ++i) {
            y[2 * i] = _mm256_unpacklo_epi8(x[i], x[i + 8]);
            y[2 * i + 1] = _mm256_unpackhi_epi8(x[i], x[i + 8]);
        }
        for (int i = 0; i < 16; ++i) x[i] = y[i];
    }
}

// Blocks of 16 columns by 32 rows (two 16 x 16 blocks, one per lane); the last block of each
// direction is moved back to end at the edge and overlaps the one before, writing the same bytes.
void transpose(const StrideLayout& layout, const uint8_t* src, uint8_t* dst, bool toColumns,
               size_t rowBegin, size_t rowEnd) {
    const size_t s = layout.step;
    if (s < 16 || rowEnd - rowBegin < 32) {
        tov::scramble_detail::transposePortable(layout, src, dst, toColumns, rowBegin, rowEnd);
        return;
    }
    for (size_t t0 = rowBegin; t0 < rowEnd; t0 += 32) {
        const size_t t = std::min(t0, rowEnd - 32);
        for (size_t c0 = 0; c0 < s; c0 += 16) {
            const size_t c = std::min(c0, s - 16);
            __m256i x[16];
            if (toColumns) {
                for (int m = 0; m < 16; ++m) {
                    const uint8_t* low = src + (t + m) * s + c;
                    const uint8_t* high = low + 16 * s;
                    x[m] = _mm256_inserti128_si256(
                        _mm256_castsi128_si256(
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
                }
                transpose16(x);
                for (int k = 0; k < 16; ++k) {
                    store(dst + static_cast<size_t>(layout.base[c + k] + static_cast<ptrdiff_t>(t)),
                          x[k]);
                }
            } else {
                for (int k = 0; k < 16; ++k) {
                    x[k] = load(
                        src + static_cast<size_t>(layout.base[c + k] + static_cast<ptrdiff_t>(t)));
                }
                transpose16(x);
                for (int m = 0; m < 16; ++m) {
                    uint8_t* low = dst + (t + m) * s + c;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(x[m]));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(low + 16 * s),
                                     _mm256_extracti128_si256(x[m], 1));
                }
            }
        }
        if (t0 + 32 >= rowEnd) break;
    }
}

}  // namespace

namespace tov::scramble_detail {
constinit const KernelTable kAvx2ScrambleKernels = {&runWords, &transpose};
}  // namespace tov::scramble_detail

#if defined(__clang__)
#pragma clang attribute pop
#endif

#else

namespace tov::scramble_detail {
constinit const KernelTable kAvx2ScrambleKernels = {&runWordsPortable, &transposePortable};
}  // namespace tov::scramble_detail

#endif
