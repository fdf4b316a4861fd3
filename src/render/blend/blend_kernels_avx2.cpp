// The blending kernels built for AVX2, chosen at run time on processors that have it.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "render/blend/blend_kernels.h"

// Everything below is compiled for AVX2 and has internal linkage, so no function of this file can
// be picked by the linker for code that runs on a processor without it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC optimize("O3")
#pragma GCC target("avx2")
#endif
#include "render/blend/blend_kernels_impl.h"

namespace {

// A source a little below the target in memory would be read after the pixels before it were
// written; such a row keeps the pixel-by-pixel order for loops reading `bytes` at once.
inline bool rowMayGoWide(const uint8_t* d, const uint8_t* s, uintptr_t bytes = 32) {
    const uintptr_t gap = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
    return gap == 0 || gap >= bytes;
}

inline bool allSet(__m256i m) {
    return _mm256_testc_si256(m, _mm256_set1_epi32(-1)) != 0;
}
inline bool noneSet(__m256i m) {
    return _mm256_testz_si256(m, m) != 0;
}

// The translucent copy of 32-bit pixels with the channels in the low three bytes, eight pixels at
// a time. Per channel d + (((s - d) * L) >> 8) equals s + (((d - s) * (256 - L)) >> 8), so with
// the smaller weight M = min(L, 256 - L) below 128 one signed byte product per channel, summed in
// pairs, gives (o - b) * M exactly (at most 255 * 127 in size); shifted down it fits a signed byte
// and b plus it wraps to the exact result. L = 128 has no such weight and needs none.
enum class Weight { level, complement, half };

template <Weight kWeight>
inline __m256i mix32(__m256i s, __m256i base, __m256i weights) {
    if constexpr (kWeight == Weight::half) {
        // d + (((s - d) * 128) >> 8) is (d + s) >> 1: the rounded-up average less the odd bit.
        const __m256i odd = _mm256_and_si256(_mm256_xor_si256(s, base), _mm256_set1_epi8(1));
        return _mm256_sub_epi8(_mm256_avg_epu8(s, base), odd);
    } else {
        const __m256i o = kWeight == Weight::level ? s : base;
        const __m256i b = kWeight == Weight::level ? base : s;
        const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(o, b), weights);
        const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(o, b), weights);
        const __m256i step = _mm256_packs_epi16(_mm256_srai_epi16(lo, 8), _mm256_srai_epi16(hi, 8));
        return _mm256_add_epi8(b, step);
    }
}

template <Weight kWeight>
void translucent32Rows(const Job& j, __m256i weights) {
    const __m256i bits = _mm256_set1_epi32(0xFFFFFF);
    const __m256i skey = _mm256_set1_epi32(static_cast<int>(j.srcKey));
    const __m256i dkey = _mm256_set1_epi32(static_cast<int>(j.dstKey));
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        int32_t x = 0;
        if (rowMayGoWide(d, s)) {
            for (; x + 8 <= j.width; x += 8) {
                const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
                const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * x));
                // Byte 3 cleared on both sides makes the result's byte 3 zero, as the scalar
                // loop gives it.
                const __m256i sc = _mm256_and_si256(sp, bits), dc = _mm256_and_si256(dp, bits);
                const __m256i skip = _mm256_cmpeq_epi32(sc, skey);
                if (allSet(skip)) continue;  // the target is left as it is
                const __m256i base = _mm256_andnot_si256(_mm256_cmpeq_epi32(dc, dkey), dc);
                const __m256i out = _mm256_blendv_epi8(mix32<kWeight>(sc, base, weights), dp, skip);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), out);
            }
        }
        for (; x < j.width; ++x) {
            const uint32_t sp = Bytes32Layout::load(s, x), dp = Bytes32Layout::load(d, x);
            const uint32_t base = (dp & 0xFFFFFF) == j.dstKey ? 0u : dp;
            const uint32_t mixed = lerpBytes(base, sp, j.level);
            Bytes32Layout::store(d, x, (sp & 0xFFFFFF) == j.srcKey ? dp : mixed);
        }
    }
}

void translucent32(const Job& job) {
    const Job j = job;
    if (j.level == 128) return translucent32Rows<Weight::half>(j, _mm256_setzero_si256());
    const bool low = j.level < 128;
    const int m = static_cast<int>(low ? j.level : 256 - j.level);  // 1..127
    // Signed byte pairs (M, -M): o * M - b * M.
    const __m256i weights = _mm256_set1_epi16(static_cast<short>(((256 - m) << 8) | m));
    if (low) return translucent32Rows<Weight::level>(j, weights);
    translucent32Rows<Weight::complement>(j, weights);
}

// The keyed copy of 32-bit pixels, 32 at a time. Runs without a key pixel (the bulk of a
// background) are stored without reading the target, and runs of key pixels alone are left; a
// run is long enough that mixed pictures seldom make the choice go the other way.
void keyedCopy32(const Job& job) {
    const Job j = job;
    const __m256i bits = _mm256_set1_epi32(0xFFFFFF);
    const __m256i key = _mm256_set1_epi32(static_cast<int>(j.srcKey));
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        int32_t x = 0;
        if (rowMayGoWide(d, s, 128)) {
            for (; x + 32 <= j.width; x += 32) {
                const __m256i* from = reinterpret_cast<const __m256i*>(s + 4 * x);
                __m256i* to = reinterpret_cast<__m256i*>(d + 4 * x);
                __m256i sp[4], skip[4];
                for (int k = 0; k < 4; ++k) {
                    sp[k] = _mm256_loadu_si256(from + k);
                    skip[k] = _mm256_cmpeq_epi32(_mm256_and_si256(sp[k], bits), key);
                }
                const __m256i any = _mm256_or_si256(_mm256_or_si256(skip[0], skip[1]),
                                                    _mm256_or_si256(skip[2], skip[3]));
                const __m256i all = _mm256_and_si256(_mm256_and_si256(skip[0], skip[1]),
                                                     _mm256_and_si256(skip[2], skip[3]));
                if (noneSet(any)) {
                    for (int k = 0; k < 4; ++k) _mm256_storeu_si256(to + k, sp[k]);
                } else if (!allSet(all)) {
                    for (int k = 0; k < 4; ++k)
                        _mm256_storeu_si256(
                            to + k, _mm256_blendv_epi8(sp[k], _mm256_loadu_si256(to + k), skip[k]));
                }
            }
        }
        if (rowMayGoWide(d, s)) {
            for (; x + 8 <= j.width; x += 8) {
                const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
                const __m256i skip = _mm256_cmpeq_epi32(_mm256_and_si256(sp, bits), key);
                __m256i* at = reinterpret_cast<__m256i*>(d + 4 * x);
                _mm256_storeu_si256(at, _mm256_blendv_epi8(sp, _mm256_loadu_si256(at), skip));
            }
        }
        keyedCopyTail32(j, s, d, x);
    }
}

// The mask blend (kLevel false: weight = mask byte, 255 copies) and the masked translucent copy
// (kLevel true: weight = ((mask + 1) * level) >> 8) of 32-bit pixels, eight at a time. Per
// channel d + (((s - d) * w) >> 8) is computed as ((d << 8) + (s - d) * w) >> 8 in wrapping
// 16-bit lanes: the true value lies in 0..65280, so the wrap is exact.
template <bool kLevel>
void maskRows32(const Job& job) {
    const Job j = job;
    const __m256i bits = _mm256_set1_epi32(0xFFFFFF);
    const __m256i key = _mm256_set1_epi32(static_cast<int>(j.srcKey));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(255);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i level = _mm256_set1_epi32(static_cast<int>(j.level));
    // The weight in byte 0 of each pixel copied to its three channel bytes; byte 3 gets 0.
    const __m256i spread =
        _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128, 0, 0, 0,
                         -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        const uint8_t* m = j.mask + y * j.maskStride;
        int32_t x = 0;
        if (rowMayGoWide(d, s)) {
            for (; x + 8 <= j.width; x += 8) {
                const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
                const __m256i mv =
                    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + x)));
                const __m256i skip =
                    _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_and_si256(sp, bits), key),
                                    _mm256_cmpeq_epi32(mv, zero));
                if (allSet(skip)) continue;
                __m256i* at = reinterpret_cast<__m256i*>(d + 4 * x);
                __m256i full = zero;
                if constexpr (!kLevel) {
                    full = _mm256_cmpeq_epi32(mv, opaque);
                    if (noneSet(skip) && allSet(full)) {
                        _mm256_storeu_si256(at, sp);
                        continue;
                    }
                }
                const __m256i dp = _mm256_loadu_si256(at);
                __m256i w = mv;
                if constexpr (kLevel)
                    w = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_add_epi32(mv, one), level), 8);
                const __m256i wb = _mm256_shuffle_epi8(w, spread);
                auto half = [&](__m256i dd, __m256i ss, __m256i ww) {
                    return _mm256_srli_epi16(
                        _mm256_add_epi16(_mm256_slli_epi16(dd, 8),
                                         _mm256_mullo_epi16(_mm256_sub_epi16(ss, dd), ww)),
                        8);
                };
                const __m256i lo =
                    half(_mm256_unpacklo_epi8(dp, zero), _mm256_unpacklo_epi8(sp, zero),
                         _mm256_unpacklo_epi8(wb, zero));
                const __m256i hi =
                    half(_mm256_unpackhi_epi8(dp, zero), _mm256_unpackhi_epi8(sp, zero),
                         _mm256_unpackhi_epi8(wb, zero));
                __m256i out = _mm256_and_si256(_mm256_packus_epi16(lo, hi), bits);
                if constexpr (!kLevel) out = _mm256_blendv_epi8(out, sp, full);
                _mm256_storeu_si256(at, _mm256_blendv_epi8(out, dp, skip));
            }
        }
        for (; x < j.width; ++x) {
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

// The translucent fill of 32-bit pixels: the translucent copy's arithmetic with one colour for
// every source pixel and no key on either side.
template <Weight kWeight>
void translucentFill32Rows(const Job& j, __m256i weights) {
    const __m256i bits = _mm256_set1_epi32(0xFFFFFF);
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(j.colour & 0xFFFFFF));
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        int32_t x = 0;
        for (; x + 8 <= j.width; x += 8) {
            __m256i* at = reinterpret_cast<__m256i*>(d + 4 * x);
            const __m256i dp = _mm256_and_si256(_mm256_loadu_si256(at), bits);
            _mm256_storeu_si256(at, mix32<kWeight>(colour, dp, weights));
        }
        translucentFillTail32(j, d, x);
    }
}

void translucentFill32(const Job& job) {
    const Job j = job;
    if (j.level == 128) return translucentFill32Rows<Weight::half>(j, _mm256_setzero_si256());
    const bool low = j.level < 128;
    const int m = static_cast<int>(low ? j.level : 256 - j.level);  // 1..127
    const __m256i weights = _mm256_set1_epi16(static_cast<short>(((256 - m) << 8) | m));
    if (low) return translucentFill32Rows<Weight::level>(j, weights);
    translucentFill32Rows<Weight::complement>(j, weights);
}

// The coverage blend of one colour into 32-bit pixels: the mask blend's arithmetic with the
// colour for every source pixel. Text covers little of its run: 32 empty coverage bytes are
// passed over at once.
void coverage32(const Job& job) {
    const Job j = job;
    const __m256i bits = _mm256_set1_epi32(0xFFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(255);
    // A whole coverage stores the colour as it is; the blend uses its three channels.
    const __m256i solid = _mm256_set1_epi32(static_cast<int>(j.colour));
    const __m256i colour = _mm256_and_si256(solid, bits);
    const __m256i colourLo = _mm256_unpacklo_epi8(colour, zero);
    const __m256i colourHi = _mm256_unpackhi_epi8(colour, zero);
    const __m256i spread =
        _mm256_setr_epi8(0, 0, 0, -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128, 0, 0, 0,
                         -128, 4, 4, 4, -128, 8, 8, 8, -128, 12, 12, 12, -128);
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* m = j.mask + y * j.maskStride;
        int32_t x = 0;
        while (x + 8 <= j.width) {
            if (x + 32 <= j.width &&
                noneSet(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + x)))) {
                x += 32;
                continue;
            }
            const __m256i mv =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + x)));
            const __m256i skip = _mm256_cmpeq_epi32(mv, zero);
            __m256i* at = reinterpret_cast<__m256i*>(d + 4 * x);
            x += 8;
            if (allSet(skip)) continue;
            const __m256i full = _mm256_cmpeq_epi32(mv, opaque);
            const __m256i dp = _mm256_loadu_si256(at);
            const __m256i wb = _mm256_shuffle_epi8(mv, spread);
            auto half = [&](__m256i dd, __m256i ss, __m256i ww) {
                return _mm256_srli_epi16(
                    _mm256_add_epi16(_mm256_slli_epi16(dd, 8),
                                     _mm256_mullo_epi16(_mm256_sub_epi16(ss, dd), ww)),
                    8);
            };
            const __m256i lo =
                half(_mm256_unpacklo_epi8(dp, zero), colourLo, _mm256_unpacklo_epi8(wb, zero));
            const __m256i hi =
                half(_mm256_unpackhi_epi8(dp, zero), colourHi, _mm256_unpackhi_epi8(wb, zero));
            __m256i out = _mm256_and_si256(_mm256_packus_epi16(lo, hi), bits);
            out = _mm256_blendv_epi8(out, solid, full);
            _mm256_storeu_si256(at, _mm256_blendv_epi8(out, dp, skip));
        }
        coverageTail32(j, m, d, x);
    }
}

constexpr tov::blend_detail::KernelTable buildAvx2Table() {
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
constinit const KernelTable kAvx2Kernels = buildAvx2Table();
}  // namespace tov::blend_detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
