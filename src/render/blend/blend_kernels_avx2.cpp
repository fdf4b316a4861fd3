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
        // A source a little below the target in memory would be read after the pixels before it
        // were written; that row keeps the pixel-by-pixel order.
        const uintptr_t gap = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
        if (gap == 0 || gap >= 32) {
            for (; x + 8 <= j.width; x += 8) {
                const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
                const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * x));
                // Byte 3 cleared on both sides makes the result's byte 3 zero, as the scalar
                // loop gives it.
                const __m256i sc = _mm256_and_si256(sp, bits), dc = _mm256_and_si256(dp, bits);
                const __m256i skip = _mm256_cmpeq_epi32(sc, skey);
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

constexpr tov::blend_detail::KernelTable buildAvx2Table() {
    tov::blend_detail::KernelTable t = buildTable();
    t.rect[tov::blend_detail::kTranslucent][tov::blend_detail::kBytes32] = &translucent32;
    return t;
}

}  // namespace

namespace tov::blend_detail {
constinit const KernelTable kAvx2Kernels = buildAvx2Table();
}  // namespace tov::blend_detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
