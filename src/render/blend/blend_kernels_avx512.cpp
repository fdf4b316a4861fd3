// The blending kernels built for AVX-512 (F and BW), chosen at run time on processors that have
// it: sixteen 32-bit pixels per step, with per-pixel masks instead of blends.
// The kernels pass 512-bit values only between functions of this file, all compiled alike; and
// GCC 12 takes the undefined start values inside some of its own intrinsics for uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "render/blend/blend_kernels.h"

// Everything below is compiled for AVX-512 and has internal linkage, so no function of this file
// can be picked by the linker for code that runs on a processor without it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC optimize("O3")
#pragma GCC target("avx512f,avx512bw")
#endif
#include "render/blend/blend_kernels_impl.h"

namespace {

// A source a little below the target in memory would be read after the pixels before it were
// written; such a row keeps the pixel-by-pixel order for loops reading `bytes` at once.
inline bool rowMayGoWide(const uint8_t* d, const uint8_t* s, uintptr_t bytes = 64) {
    const uintptr_t gap = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
    return gap == 0 || gap >= bytes;
}

inline __m512i load16(const uint8_t* p) {
    return _mm512_loadu_si512(reinterpret_cast<const void*>(p));
}
inline void store16(uint8_t* p, __m512i v) {
    _mm512_storeu_si512(reinterpret_cast<void*>(p), v);
}

template <bool kWhole>
using Whole = std::bool_constant<kWhole>;

inline __mmask16 lanesBelow(int32_t n) {
    return static_cast<__mmask16>((1u << n) - 1);
}

// Sixteen pixels, of which those outside `lanes` are neither needed nor touched (read as 0).
template <bool kWhole>
inline __m512i loadPart(const uint8_t* p, __mmask16 lanes) {
    if constexpr (kWhole) return load16(p);
    return _mm512_maskz_loadu_epi32(lanes, p);
}

// Walks a row of `width` pixels in pieces of at most sixteen: the first ends where the target
// row reaches a cache line, so that the whole pieces after it load and store whole lines (a
// piece across two lines costs two accesses); the last takes what is left. `piece(x, lanes,
// Whole<...>)` does pixels x.. of `lanes`.
template <class Piece>
inline void linePieces(const uint8_t* d, int32_t width, Piece&& piece) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(d);
    int32_t head = (at & 3) != 0 ? 0 : static_cast<int32_t>(((0 - at) & 63) >> 2);
    if (head > width) head = width;
    int32_t x = 0;
    if (head > 0) {
        piece(0, lanesBelow(head), Whole<false>{});
        x = head;
    }
    for (; x + 16 <= width; x += 16) piece(x, static_cast<__mmask16>(0xFFFF), Whole<true>{});
    if (x < width) piece(x, lanesBelow(width - x), Whole<false>{});
}

// See the AVX2 kernels: with M = min(L, 256 - L) below 128, one signed byte product per channel,
// summed in pairs, gives (o - b) * M exactly; L = 128 is the average less the odd bit.
enum class Weight { level, complement, half };

template <Weight kWeight>
inline __m512i mix32(__m512i s, __m512i base, __m512i weights) {
    if constexpr (kWeight == Weight::half) {
        const __m512i odd = _mm512_and_si512(_mm512_xor_si512(s, base), _mm512_set1_epi8(1));
        return _mm512_sub_epi8(_mm512_avg_epu8(s, base), odd);
    } else {
        const __m512i o = kWeight == Weight::level ? s : base;
        const __m512i b = kWeight == Weight::level ? base : s;
        const __m512i lo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(o, b), weights);
        const __m512i hi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(o, b), weights);
        const __m512i step = _mm512_packs_epi16(_mm512_srai_epi16(lo, 8), _mm512_srai_epi16(hi, 8));
        return _mm512_add_epi8(b, step);
    }
}

// The signed weight pairs of a level, and which form of mix32 it takes.
struct LevelWeights {
    Weight form;
    __m512i weights;
};
inline LevelWeights levelWeights(uint32_t level) {
    if (level == 128) return {Weight::half, _mm512_setzero_si512()};
    const bool low = level < 128;
    const int m = static_cast<int>(low ? level : 256 - level);  // 1..127
    return {low ? Weight::level : Weight::complement,
            _mm512_set1_epi16(static_cast<short>(((256 - m) << 8) | m))};
}

template <Weight kWeight>
void translucent32Rows(const Job& j, __m512i weights) {
    const __m512i bits = _mm512_set1_epi32(0xFFFFFF);
    const __m512i skey = _mm512_set1_epi32(static_cast<int>(j.srcKey));
    const __m512i dkey = _mm512_set1_epi32(static_cast<int>(j.dstKey));
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        if (rowMayGoWide(d, s)) {
            linePieces(d, j.width, [&](int32_t x, __mmask16 lanes, auto whole) {
                constexpr bool kWhole = decltype(whole)::value;
                const __m512i sc = _mm512_and_si512(loadPart<kWhole>(s + 4 * x, lanes), bits);
                const __mmask16 draw = _mm512_mask_cmpneq_epi32_mask(lanes, sc, skey);
                if (draw == 0) return;  // the target is left as it is
                const __m512i dc = _mm512_and_si512(loadPart<kWhole>(d + 4 * x, lanes), bits);
                // Byte 3 cleared on both sides makes the result's byte 3 zero, as the scalar
                // loop gives it; an empty target pixel counts as black.
                const __m512i base = _mm512_maskz_mov_epi32(_mm512_cmpneq_epi32_mask(dc, dkey), dc);
                _mm512_mask_storeu_epi32(d + 4 * x, draw, mix32<kWeight>(sc, base, weights));
            });
            continue;
        }
        for (int32_t x = 0; x < j.width; ++x) {
            const uint32_t sp = Bytes32Layout::load(s, x), dp = Bytes32Layout::load(d, x);
            const uint32_t base = (dp & 0xFFFFFF) == j.dstKey ? 0u : dp;
            const uint32_t mixed = lerpBytes(base, sp, j.level);
            Bytes32Layout::store(d, x, (sp & 0xFFFFFF) == j.srcKey ? dp : mixed);
        }
    }
}

void translucent32(const Job& job) {
    const Job j = job;
    const LevelWeights w = levelWeights(j.level);
    if (w.form == Weight::half) return translucent32Rows<Weight::half>(j, w.weights);
    if (w.form == Weight::level) return translucent32Rows<Weight::level>(j, w.weights);
    translucent32Rows<Weight::complement>(j, w.weights);
}

// The keyed copy of 32-bit pixels, 64 at a time: runs without a key pixel are stored without
// reading the target, runs of key pixels alone are left, and mixed runs store only the pixels
// that are not the key.
void keyedCopy32(const Job& job) {
    const Job j = job;
    const __m512i bits = _mm512_set1_epi32(0xFFFFFF);
    const __m512i key = _mm512_set1_epi32(static_cast<int>(j.srcKey));
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        int32_t x = 0;
        if (rowMayGoWide(d, s, 256)) {
            for (; x + 64 <= j.width; x += 64) {
                __m512i sp[4];
                __mmask16 draw[4];
                for (int k = 0; k < 4; ++k) {
                    sp[k] = load16(s + 4 * (x + 16 * k));
                    draw[k] = _mm512_cmpneq_epi32_mask(_mm512_and_si512(sp[k], bits), key);
                }
                if ((draw[0] & draw[1] & draw[2] & draw[3]) == 0xFFFF) {
                    for (int k = 0; k < 4; ++k) store16(d + 4 * (x + 16 * k), sp[k]);
                } else if ((draw[0] | draw[1] | draw[2] | draw[3]) != 0) {
                    for (int k = 0; k < 4; ++k)
                        _mm512_mask_storeu_epi32(d + 4 * (x + 16 * k), draw[k], sp[k]);
                }
            }
        }
        if (rowMayGoWide(d, s)) {
            for (; x + 16 <= j.width; x += 16) {
                const __m512i sp = load16(s + 4 * x);
                const __mmask16 draw = _mm512_cmpneq_epi32_mask(_mm512_and_si512(sp, bits), key);
                _mm512_mask_storeu_epi32(d + 4 * x, draw, sp);
            }
        }
        keyedCopyTail32(j, s, d, x);
    }
}

// Per channel d + (((s - d) * w) >> 8) for sixteen pixels whose weights (0..256) sit in the low
// byte, or the low 16 bits, of each 32-bit lane; byte 3 of the result is 0. Computed as
// ((d << 8) + (s - d) * w) >> 8 in wrapping 16-bit lanes: the true value lies in 0..65280.
inline __m512i weighted32(__m512i dp, __m512i sp, __m512i w) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i bits = _mm512_set1_epi32(0xFFFFFF);
    // The weight copied to the three channel words of each pixel; word 3 gets 0. Weights up to
    // 256 need both bytes of the lane's low word.
    const __m512i spreadLo = _mm512_set_epi8(
        -128, -128, 5, 4, 5, 4, 5, 4, -128, -128, 1, 0, 1, 0, 1, 0, -128, -128, 5, 4, 5, 4, 5, 4,
        -128, -128, 1, 0, 1, 0, 1, 0, -128, -128, 5, 4, 5, 4, 5, 4, -128, -128, 1, 0, 1, 0, 1, 0,
        -128, -128, 5, 4, 5, 4, 5, 4, -128, -128, 1, 0, 1, 0, 1, 0);
    const __m512i spreadHi = _mm512_set_epi8(
        -128, -128, 13, 12, 13, 12, 13, 12, -128, -128, 9, 8, 9, 8, 9, 8, -128, -128, 13, 12, 13,
        12, 13, 12, -128, -128, 9, 8, 9, 8, 9, 8, -128, -128, 13, 12, 13, 12, 13, 12, -128, -128, 9,
        8, 9, 8, 9, 8, -128, -128, 13, 12, 13, 12, 13, 12, -128, -128, 9, 8, 9, 8, 9, 8);
    auto half = [](__m512i dd, __m512i ss, __m512i ww) {
        return _mm512_srli_epi16(_mm512_add_epi16(_mm512_slli_epi16(dd, 8),
                                                  _mm512_mullo_epi16(_mm512_sub_epi16(ss, dd), ww)),
                                 8);
    };
    const __m512i lo = half(_mm512_unpacklo_epi8(dp, zero), _mm512_unpacklo_epi8(sp, zero),
                            _mm512_shuffle_epi8(w, spreadLo));
    const __m512i hi = half(_mm512_unpackhi_epi8(dp, zero), _mm512_unpackhi_epi8(sp, zero),
                            _mm512_shuffle_epi8(w, spreadHi));
    return _mm512_and_si512(_mm512_packus_epi16(lo, hi), bits);
}

inline __m512i loadMask16(const uint8_t* m) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
}

// The mask bytes of `lanes`, widened to one per 32-bit lane (0 elsewhere).
template <bool kWhole>
inline __m512i loadMaskPart(const uint8_t* m, __mmask16 lanes) {
    if constexpr (kWhole) return loadMask16(m);
    return _mm512_cvtepu8_epi32(
        _mm512_castsi512_si128(_mm512_maskz_loadu_epi8(static_cast<__mmask64>(lanes), m)));
}

// The mask blend (kLevel false: weight = mask byte, 255 copies) and the masked translucent copy
// (kLevel true: weight = ((mask + 1) * level) >> 8) of 32-bit pixels, sixteen at a time.
template <bool kLevel>
void maskRows32(const Job& job) {
    const Job j = job;
    const __m512i bits = _mm512_set1_epi32(0xFFFFFF);
    const __m512i key = _mm512_set1_epi32(static_cast<int>(j.srcKey));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i opaque = _mm512_set1_epi32(255);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i level = _mm512_set1_epi32(static_cast<int>(j.level));
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        const uint8_t* m = j.mask + y * j.maskStride;
        if (rowMayGoWide(d, s)) {
            linePieces(d, j.width, [&](int32_t x, __mmask16 lanes, auto whole) {
                constexpr bool kWhole = decltype(whole)::value;
                const __m512i sp = loadPart<kWhole>(s + 4 * x, lanes);
                const __m512i mv = loadMaskPart<kWhole>(m + x, lanes);
                const __mmask16 draw =
                    _mm512_mask_cmpneq_epi32_mask(lanes, _mm512_and_si512(sp, bits), key) &
                    _mm512_cmpneq_epi32_mask(mv, zero);
                if (draw == 0) return;
                if constexpr (!kLevel) {
                    const __mmask16 full = _mm512_mask_cmpeq_epi32_mask(draw, mv, opaque);
                    if (kWhole && full == 0xFFFF) {
                        store16(d + 4 * x, sp);
                        return;
                    }
                    const __m512i dp = loadPart<kWhole>(d + 4 * x, lanes);
                    const __m512i out = _mm512_mask_mov_epi32(weighted32(dp, sp, mv), full, sp);
                    _mm512_mask_storeu_epi32(d + 4 * x, draw, out);
                } else {
                    // (mask + 1) * level fits the lane's low word, and its high word is 0.
                    const __m512i w =
                        _mm512_srli_epi32(_mm512_mullo_epi16(_mm512_add_epi32(mv, one), level), 8);
                    const __m512i dp = loadPart<kWhole>(d + 4 * x, lanes);
                    _mm512_mask_storeu_epi32(d + 4 * x, draw, weighted32(dp, sp, w));
                }
            });
            continue;
        }
        for (int32_t x = 0; x < j.width; ++x) {
            const uint32_t sp = Bytes32Layout::load(s, x), dp = Bytes32Layout::load(d, x),
                           mv = m[x];
            uint32_t mixed;
            if constexpr (kLevel) {
                mixed = lerpBytes(dp, sp, ((mv + 1) * j.level) >> 8);
            } else {
                mixed = mv == 255 ? sp : lerpBytes(dp, sp, mv);
            }
            Bytes32Layout::store(d, x, ((sp & 0xFFFFFF) == j.srcKey || mv == 0) ? dp : mixed);
        }
    }
}

void maskBlend32(const Job& job) {
    maskRows32<false>(job);
}
void maskTranslucent32(const Job& job) {
    maskRows32<true>(job);
}

// The translucent fill: the translucent copy's arithmetic with one colour and no keys.
template <Weight kWeight>
void translucentFill32Rows(const Job& j, __m512i weights) {
    const __m512i bits = _mm512_set1_epi32(0xFFFFFF);
    const __m512i colour = _mm512_set1_epi32(static_cast<int>(j.colour & 0xFFFFFF));
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        int32_t x = 0;
        for (; x + 16 <= j.width; x += 16) {
            const __m512i dp = _mm512_and_si512(load16(d + 4 * x), bits);
            store16(d + 4 * x, mix32<kWeight>(colour, dp, weights));
        }
        translucentFillTail32(j, d, x);
    }
}

void translucentFill32(const Job& job) {
    const Job j = job;
    const LevelWeights w = levelWeights(j.level);
    if (w.form == Weight::half) return translucentFill32Rows<Weight::half>(j, w.weights);
    if (w.form == Weight::level) return translucentFill32Rows<Weight::level>(j, w.weights);
    translucentFill32Rows<Weight::complement>(j, w.weights);
}

// The coverage blend of one colour: the mask blend with the colour for every source pixel;
// 64 empty coverage bytes are passed over at once.
void coverage32(const Job& job) {
    const Job j = job;
    const __m512i bits = _mm512_set1_epi32(0xFFFFFF);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i opaque = _mm512_set1_epi32(255);
    // A whole coverage stores the colour as it is; the blend uses its three channels.
    const __m512i solid = _mm512_set1_epi32(static_cast<int>(j.colour));
    const __m512i colour = _mm512_and_si512(solid, bits);
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* m = j.mask + y * j.maskStride;
        int32_t x = 0;
        while (x + 16 <= j.width) {
            if (x + 64 <= j.width && _mm512_test_epi8_mask(load16(m + x), load16(m + x)) == 0) {
                x += 64;
                continue;
            }
            const __m512i mv = loadMask16(m + x);
            const __mmask16 draw = _mm512_cmpneq_epi32_mask(mv, zero);
            uint8_t* at = d + 4 * x;
            x += 16;
            if (draw == 0) continue;
            const __mmask16 full = _mm512_cmpeq_epi32_mask(mv, opaque);
            const __m512i out =
                _mm512_mask_mov_epi32(weighted32(load16(at), colour, mv), full, solid);
            _mm512_mask_storeu_epi32(at, draw, out);
        }
        coverageTail32(j, m, d, x);
    }
}

constexpr tov::blend_detail::KernelTable buildAvx512Table() {
    using namespace tov::blend_detail;
    KernelTable t = buildTable();
    t.rect[kKeyedCopy][kBytes32] = &keyedCopy32;
    t.rect[kTranslucent][kBytes32] = &translucent32;
    t.rect[kMaskBlend][kBytes32] = &maskBlend32;
    t.rect[kMaskTranslucent][kBytes32] = &maskTranslucent32;
    t.rect[kTranslucentFill][kBytes32] = &translucentFill32;
    t.rect[kCoverage][kBytes32] = &coverage32;
    return t;
}

}  // namespace

namespace tov::blend_detail {
constinit const KernelTable kAvx512Kernels = buildAvx512Table();
}  // namespace tov::blend_detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
