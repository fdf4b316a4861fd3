// The loop bodies of every blending kernel, compiled once per instruction-set variant.
//
// Included by exactly one source file per variant, after that file has chosen its code
// generation options; everything here has internal linkage so the variants never mix. The
// arithmetic is the straight per-channel formula in the form d + ((s - d) * w >> 8), computed as
// ((d << 8) + (s - d) * w) >> 8 in wrapping unsigned arithmetic: the true value is never negative,
// so the wrap is exact and the compiler can vectorise it without signed shifts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <new>
#include <type_traits>

#include "render/blend/blend_kernels.h"

namespace {

using tov::blend_detail::Job;
using tov::blend_detail::RotateJob;
using tov::blend_detail::StretchJob;

// ---------------------------------------------------------------------------------------------
// Pixel layouts. Each gives load/store of one pixel as a uint32_t, the bits of its channels and
// lerp(d, s, w) = per channel d + (((s - d) * w) >> 8) for 0 <= w <= 256.

inline uint32_t lerpChannel(uint32_t d, uint32_t s, uint32_t w, uint32_t shift, uint32_t max) {
    const uint32_t cd = (d >> shift) & max;
    const uint32_t cs = (s >> shift) & max;
    return (((cd << 8) + (cs - cd) * w) >> 8) << shift;
}

// d + (((s - d) * g) >> 16) for one channel of at most 10 bits, 0 <= g <= 65536; the true value
// fits 32 bits, so the wrapping form is exact here too.
inline uint32_t lerpChannel16(uint32_t d, uint32_t s, uint32_t g, uint32_t shift, uint32_t max) {
    const uint32_t cd = (d >> shift) & max;
    const uint32_t cs = (s >> shift) & max;
    return (((cd << 16) + (cs - cd) * g) >> 16) << shift;
}

// Channels at run-time positions (any drawable mask set); P is the stored pixel type.
template <class P>
struct MaskedLayout {
    using Pixel = P;
    static constexpr int kBytes = sizeof(P);
    static constexpr bool kPackedBytes = false;
    uint32_t s0, m0, s1, m1, s2, m2, bits;

    explicit MaskedLayout(const tov::PixelFormat& f) {
        const tov::PixelChannel r = f.channel(0), g = f.channel(1), b = f.channel(2);
        s0 = r.shift, m0 = r.maximum, s1 = g.shift, m1 = g.maximum, s2 = b.shift, m2 = b.maximum;
        bits = f.channelBits();
    }
    static uint32_t load(const uint8_t* row, int32_t x) {
        return reinterpret_cast<const P*>(row)[x];
    }
    static void store(uint8_t* row, int32_t x, uint32_t v) {
        reinterpret_cast<P*>(row)[x] = static_cast<P>(v);
    }
    uint32_t lerp(uint32_t d, uint32_t s, uint32_t w) const {
        return lerpChannel(d, s, w, s0, m0) | lerpChannel(d, s, w, s1, m1) |
               lerpChannel(d, s, w, s2, m2);
    }
    uint32_t lerp16(uint32_t d, uint32_t s, uint32_t g) const {
        return lerpChannel16(d, s, g, s0, m0) | lerpChannel16(d, s, g, s1, m1) |
               lerpChannel16(d, s, g, s2, m2);
    }
    uint32_t channelOf(uint32_t p, int c) const {
        return c == 0 ? (p >> s0) & m0 : c == 1 ? (p >> s1) & m1 : (p >> s2) & m2;
    }
    uint32_t fromChannels(uint32_t c0, uint32_t c1, uint32_t c2) const {
        return (c0 << s0) | (c1 << s1) | (c2 << s2);
    }
};

// 16 bits with the channel positions known when compiling (5-6-5 and 5-5-5).
template <uint32_t S0, uint32_t M0, uint32_t S1, uint32_t M1, uint32_t S2, uint32_t M2>
struct Fixed16Layout {
    using Pixel = uint16_t;
    static constexpr int kBytes = 2;
    static constexpr bool kPackedBytes = false;
    static constexpr uint32_t bits = (M0 << S0) | (M1 << S1) | (M2 << S2);

    explicit Fixed16Layout(const tov::PixelFormat&) {}
    static uint32_t load(const uint8_t* row, int32_t x) {
        return reinterpret_cast<const uint16_t*>(row)[x];
    }
    static void store(uint8_t* row, int32_t x, uint32_t v) {
        reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
    }
    // Red and blue share one product: red is moved to bits 16.., far enough above blue that
    // neither carries into the other; green gets its own.
    static uint32_t lerp(uint32_t d, uint32_t s, uint32_t w) {
        constexpr uint32_t kRb = (M0 << 16) | (M2 << S2);
        const uint32_t drb = (((d >> S0) & M0) << 16) | (d & (M2 << S2));
        const uint32_t srb = (((s >> S0) & M0) << 16) | (s & (M2 << S2));
        const uint32_t rb = (((drb << 8) + (srb - drb) * w) >> 8) & kRb;
        constexpr uint32_t kG = M1 << S1;
        const uint32_t dg = d & kG, sg = s & kG;
        const uint32_t g = (((dg << 8) + (sg - dg) * w) >> 8) & kG;
        return ((rb >> 16) << S0) | (rb & 0xFFFF) | g;
    }
    static uint32_t lerp16(uint32_t d, uint32_t s, uint32_t g) {
        return lerpChannel16(d, s, g, S0, M0) | lerpChannel16(d, s, g, S1, M1) |
               lerpChannel16(d, s, g, S2, M2);
    }
    static uint32_t channelOf(uint32_t p, int c) {
        return c == 0 ? (p >> S0) & M0 : c == 1 ? (p >> S1) & M1 : (p >> S2) & M2;
    }
    static uint32_t fromChannels(uint32_t c0, uint32_t c1, uint32_t c2) {
        return (c0 << S0) | (c1 << S1) | (c2 << S2);
    }
};

using Rgb565Layout = Fixed16Layout<11, 31, 5, 63, 0, 31>;
using Rgb555Layout = Fixed16Layout<10, 31, 5, 31, 0, 31>;

// Three 8-bit channels in the low three bytes (24-bit pixels and the usual 32-bit masks). The
// byte order does not matter to the arithmetic, so bytes 0 and 2 share one product (each result
// stays below 1 << 16 and cannot carry into the other) and byte 1 gets its own.
inline uint32_t lerpBytes(uint32_t d, uint32_t s, uint32_t w) {
    const uint32_t drb = d & 0xFF00FF, srb = s & 0xFF00FF;
    const uint32_t dg = d & 0xFF00, sg = s & 0xFF00;
    const uint32_t rb = (((drb << 8) + (srb - drb) * w) >> 8) & 0xFF00FF;
    const uint32_t g = (((dg << 8) + (sg - dg) * w) >> 8) & 0xFF00;
    return rb | g;
}

inline uint32_t lerpBytes16(uint32_t d, uint32_t s, uint32_t g) {
    return lerpChannel16(d, s, g, 0, 255) | lerpChannel16(d, s, g, 8, 255) |
           lerpChannel16(d, s, g, 16, 255);
}

struct Bytes32Layout {
    using Pixel = uint32_t;
    static constexpr int kBytes = 4;
    static constexpr bool kPackedBytes = true;
    static constexpr uint32_t bits = 0xFFFFFF;

    explicit Bytes32Layout(const tov::PixelFormat&) {}
    static uint32_t load(const uint8_t* row, int32_t x) {
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    static void store(uint8_t* row, int32_t x, uint32_t v) {
        reinterpret_cast<uint32_t*>(row)[x] = v;
    }
    static uint32_t lerp(uint32_t d, uint32_t s, uint32_t w) { return lerpBytes(d, s, w); }
    static uint32_t lerp16(uint32_t d, uint32_t s, uint32_t g) { return lerpBytes16(d, s, g); }
    static uint32_t channelOf(uint32_t p, int c) { return (p >> (8 * c)) & 255; }
    static uint32_t fromChannels(uint32_t c0, uint32_t c1, uint32_t c2) {
        return c0 | (c1 << 8) | (c2 << 16);
    }
};

// The ends of the wide 32-bit rows, pixel by pixel from x to the row's end.
inline void keyedCopyTail32(const Job& j, const uint8_t* s, uint8_t* d, int32_t x) {
    for (; x < j.width; ++x) {
        const uint32_t sp = Bytes32Layout::load(s, x), dp = Bytes32Layout::load(d, x);
        Bytes32Layout::store(d, x, (sp & 0xFFFFFF) == j.srcKey ? dp : sp);
    }
}
inline void translucentFillTail32(const Job& j, uint8_t* d, int32_t x) {
    for (; x < j.width; ++x)
        Bytes32Layout::store(d, x, lerpBytes(Bytes32Layout::load(d, x), j.colour, j.level));
}
inline void coverageTail32(const Job& j, const uint8_t* m, uint8_t* d, int32_t x) {
    for (; x < j.width; ++x) {
        const uint32_t dp = Bytes32Layout::load(d, x), a = m[x];
        const uint32_t mixed = a == 255 ? j.colour : lerpBytes(dp, j.colour, a);
        Bytes32Layout::store(d, x, a == 0 ? dp : mixed);
    }
}

struct Bgr24Layout {
    using Pixel = uint8_t;
    static constexpr int kBytes = 3;
    static constexpr bool kPackedBytes = true;
    static constexpr uint32_t bits = 0xFFFFFF;

    explicit Bgr24Layout(const tov::PixelFormat&) {}
    static uint32_t load(const uint8_t* row, int32_t x) {
        const uint8_t* p = row + 3 * static_cast<intptr_t>(x);
        return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    }
    static void store(uint8_t* row, int32_t x, uint32_t v) {
        uint8_t* p = row + 3 * static_cast<intptr_t>(x);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
    static uint32_t lerp(uint32_t d, uint32_t s, uint32_t w) { return lerpBytes(d, s, w); }
    static uint32_t lerp16(uint32_t d, uint32_t s, uint32_t g) { return lerpBytes16(d, s, g); }
    static uint32_t channelOf(uint32_t p, int c) { return (p >> (8 * c)) & 255; }
    static uint32_t fromChannels(uint32_t c0, uint32_t c1, uint32_t c2) {
        return c0 | (c1 << 8) | (c2 << 16);
    }
};

// ---------------------------------------------------------------------------------------------
// Rectangle kernels. Every pixel of the destination row is stored, unchanged where the formula
// skips it, so that the loops have no branches and vectorise.

template <class F>
void keyedCopyRows(const Job& job) {
    // A local copy: stores through the pixel pointers could otherwise alias its fields.
    const Job j = job;
    const F f(j.format);
    const uint32_t key = j.srcKey;
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint32_t sp = f.load(s, x), dp = f.load(d, x);
            f.store(d, x, (sp & f.bits) == key ? dp : sp);
        }
    }
}

template <class F>
void translucentRows(const Job& job) {
    // A local copy: stores through the pixel pointers could otherwise alias its fields.
    const Job j = job;
    const F f(j.format);
    const uint32_t skey = j.srcKey, dkey = j.dstKey, level = j.level;
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint32_t sp = f.load(s, x), dp = f.load(d, x);
            // An empty target pixel counts as black: (s * L) >> 8.
            const uint32_t base = (dp & f.bits) == dkey ? 0u : dp;
            const uint32_t mixed = f.lerp(base, sp, level);
            f.store(d, x, (sp & f.bits) == skey ? dp : mixed);
        }
    }
}

template <class F>
void maskBlendRows(const Job& job) {
    // A local copy: stores through the pixel pointers could otherwise alias its fields.
    const Job j = job;
    const F f(j.format);
    const uint32_t skey = j.srcKey;
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        const uint8_t* m = j.mask + y * j.maskStride;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint32_t sp = f.load(s, x), dp = f.load(d, x), mv = m[x];
            const uint32_t mixed = mv == 255 ? sp : f.lerp(dp, sp, mv);
            f.store(d, x, ((sp & f.bits) == skey || mv == 0) ? dp : mixed);
        }
    }
}

template <class F, bool kOneProduct>
void maskTranslucentRows(const Job& job) {
    // A local copy: stores through the pixel pointers could otherwise alias its fields.
    const Job j = job;
    const F f(j.format);
    const uint32_t skey = j.srcKey, level = j.level;
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        const uint8_t* m = j.mask + y * j.maskStride;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint32_t sp = f.load(s, x), dp = f.load(d, x), mv = m[x];
            uint32_t mixed;
            if constexpr (kOneProduct) {
                mixed = f.lerp16(dp, sp, (mv + 1) * level);
            } else {
                mixed = f.lerp(dp, sp, ((mv + 1) * level) >> 8);
            }
            f.store(d, x, ((sp & f.bits) == skey || mv == 0) ? dp : mixed);
        }
    }
}

template <class F>
void colourScaleRows(const Job& job) {
    // A local copy: stores through the pixel pointers could otherwise alias its fields.
    const Job j = job;
    const F f(j.format);
    const uint32_t skey = j.srcKey, level = j.level, colour = j.colour;
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint32_t sp = f.load(s, x);
            // (s * (256 - T) + C * T) >> 8; a key pixel counts as black, giving (C * T) >> 8.
            const uint32_t base = (sp & f.bits) == skey ? 0u : sp;
            f.store(d, x, f.lerp(base, colour, level));
        }
    }
}

template <class F>
void fillRows(const Job& job) {
    // A local copy: stores through the pixel pointers could otherwise alias its fields.
    const Job j = job;
    const F f(j.format);
    if constexpr ((F::kBytes == 4 || F::kBytes == 2) && sizeof(wchar_t) == 4) {
        // Rows that follow each other without a gap are one run of stores, made by the C
        // library's wide fill (it picks the fastest stores of the machine); 16-bit pixels go
        // in pairs.
        if (j.dstPitch == j.width * F::kBytes) {
            uint8_t* d = j.dst;
            size_t n = static_cast<size_t>(j.width) * static_cast<size_t>(j.height);
            uint32_t word = j.colour;
            if constexpr (F::kBytes == 2) {
                word = (j.colour & 0xFFFF) * 0x10001u;
                if (n > 0 && (reinterpret_cast<uintptr_t>(d) & 3) != 0) {
                    f.store(d, 0, j.colour);
                    d += 2;
                    --n;
                }
                if (n & 1) f.store(d, static_cast<int32_t>(n - 1), j.colour);
                n /= 2;
            }
            std::wmemset(reinterpret_cast<wchar_t*>(d), static_cast<wchar_t>(word), n);
            return;
        }
    }
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        for (int32_t x = 0; x < j.width; ++x) f.store(d, x, j.colour);
    }
}

template <class F>
void translucentFillRows(const Job& job) {
    // A local copy: stores through the pixel pointers could otherwise alias its fields.
    const Job j = job;
    const F f(j.format);
    const uint32_t level = j.level, colour = j.colour;
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        for (int32_t x = 0; x < j.width; ++x) f.store(d, x, f.lerp(f.load(d, x), colour, level));
    }
}

template <class F>
void coverageRows(const Job& job) {
    // A local copy: stores through the pixel pointers could otherwise alias its fields.
    const Job j = job;
    const F f(j.format);
    const uint32_t colour = j.colour;
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* m = j.mask + y * j.maskStride;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint32_t dp = f.load(d, x), a = m[x];
            const uint32_t mixed = a == 255 ? colour : f.lerp(dp, colour, a);
            f.store(d, x, a == 0 ? dp : mixed);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// 24-bit rectangle kernels, written byte by byte so that the three-byte pixels vectorise. Each
// byte is (d * (256 - w) + b * w) >> 8 with a weight w of 0..256 per pixel, which equals
// d + (((b - d) * w) >> 8) and never exceeds 16 bits; w = 0 keeps the target, w = 256 copies.

inline bool isKey24(const uint8_t* p, const uint8_t* key) {
    return (p[0] == key[0]) & (p[1] == key[1]) & (p[2] == key[2]);
}

inline uint8_t mix24(uint32_t d, uint32_t b, uint32_t w) {
    return static_cast<uint8_t>(static_cast<uint16_t>(d * (256 - w) + b * w) >> 8);
}

struct Key24 {
    uint8_t b[3];
    explicit Key24(uint32_t pixel)
        : b{static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8),
            static_cast<uint8_t>(pixel >> 16)} {}
};

void keyedCopy24(const Job& job) {
    const Job j = job;
    const Key24 key(j.srcKey);
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint8_t* sp = s + 3 * x;
            uint8_t* dp = d + 3 * x;
            const uint16_t w = isKey24(sp, key.b) ? 0 : 256;
            for (int k = 0; k < 3; ++k) dp[k] = mix24(dp[k], sp[k], w);
        }
    }
}

void translucent24(const Job& job) {
    const Job j = job;
    const Key24 key(j.srcKey), empty(j.dstKey);
    const uint16_t level = static_cast<uint16_t>(j.level);
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint8_t* sp = s + 3 * x;
            uint8_t* dp = d + 3 * x;
            const bool skip = isKey24(sp, key.b);
            const uint16_t w = skip ? 0 : level;
            // An empty target pixel counts as black (unless the source pixel is left out).
            const uint8_t keep = isKey24(dp, empty.b) && !skip ? 0 : 0xFF;
            for (int k = 0; k < 3; ++k) dp[k] = mix24(dp[k] & keep, sp[k], w);
        }
    }
}

// The per-pixel weights of the mask blend: 0 skip, 256 copy.
inline uint16_t maskWeight(bool skip, uint8_t m) {
    return skip || m == 0 ? 0 : m == 255 ? 256 : m;
}

void maskBlend24(const Job& job) {
    const Job j = job;
    const Key24 key(j.srcKey);
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        const uint8_t* m = j.mask + y * j.maskStride;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint8_t* sp = s + 3 * x;
            uint8_t* dp = d + 3 * x;
            const uint16_t w = maskWeight(isKey24(sp, key.b), m[x]);
            for (int k = 0; k < 3; ++k) dp[k] = mix24(dp[k], sp[k], w);
        }
    }
}

void colourScale24(const Job& job) {
    const Job j = job;
    const Key24 key(j.srcKey), colour(j.colour);
    const uint16_t level = static_cast<uint16_t>(j.level);
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* s = j.src + y * j.srcPitch;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint8_t* sp = s + 3 * x;
            uint8_t* dp = d + 3 * x;
            const uint8_t keep = isKey24(sp, key.b) ? 0 : 0xFF;
            for (int k = 0; k < 3; ++k) dp[k] = mix24(sp[k] & keep, colour.b[k], level);
        }
    }
}

void fill24(const Job& job) {
    const Job j = job;
    const Key24 colour(j.colour);
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        for (int32_t x = 0; x < j.width; ++x)
            for (int k = 0; k < 3; ++k) d[3 * x + k] = colour.b[k];
    }
}

void translucentFill24(const Job& job) {
    const Job j = job;
    const Key24 colour(j.colour);
    const uint16_t level = static_cast<uint16_t>(j.level);
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        for (int32_t x = 0; x < j.width; ++x)
            for (int k = 0; k < 3; ++k) d[3 * x + k] = mix24(d[3 * x + k], colour.b[k], level);
    }
}

void coverage24(const Job& job) {
    const Job j = job;
    const Key24 colour(j.colour);
    for (int32_t y = 0; y < j.height; ++y) {
        uint8_t* d = j.dst + y * j.dstPitch;
        const uint8_t* m = j.mask + y * j.maskStride;
        for (int32_t x = 0; x < j.width; ++x) {
            const uint16_t w = maskWeight(false, m[x]);
            for (int k = 0; k < 3; ++k) d[3 * x + k] = mix24(d[3 * x + k], colour.b[k], w);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rotation.

inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Narrows [first, last) of columns to those where lo <= base + x * step < hi.
inline void narrowSpan(int64_t base, int64_t step, int64_t lo, int64_t hi, int64_t& first,
                       int64_t& last) {
    if (step == 0) {
        if (base < lo || base >= hi) last = first;
        return;
    }
    int64_t a, b;  // a <= x < b
    if (step > 0) {
        a = floorDiv(lo - base + step - 1, step);
        b = floorDiv(hi - base + step - 1, step);
    } else {
        const int64_t n = -step;
        a = floorDiv(base - hi, n) + 1;
        b = floorDiv(base - lo, n) + 1;
    }
    if (a > first) first = a;
    if (b < last) last = b;
}

inline bool pointInside(int64_t u, int64_t v, int64_t lu, int64_t hu, int64_t lv, int64_t hv) {
    return u >= lu && u < hu && v >= lv && v < hv;
}

// The columns of one box row whose 16.16 point lies in [lu, hu) x [lv, hv); the ends are checked
// once more with the exact point so that no rounding can ever let a read leave the rectangle.
inline void rowSpan(const RotateJob& j, int64_t u, int64_t v, int64_t lu, int64_t hu, int64_t lv,
                    int64_t hv, int32_t& first, int32_t& last) {
    int64_t a = 0, b = j.boxWidth;
    narrowSpan(u, j.cosStep, lu, hu, a, b);
    narrowSpan(v, j.sinStep, lv, hv, a, b);
    while (a < b && !pointInside(u + a * j.cosStep, v + a * j.sinStep, lu, hu, lv, hv)) ++a;
    while (a < b && !pointInside(u + (b - 1) * j.cosStep, v + (b - 1) * j.sinStep, lu, hu, lv, hv))
        --b;
    first = static_cast<int32_t>(a);
    last = static_cast<int32_t>(a < b ? b : a);
}

inline uint32_t maskAt(const RotateJob& j, int32_t u, int32_t v) {
    if (u < 0 || v < 0 || u >= j.maskWidth || v >= j.maskHeight) return 0;
    return j.mask[v * j.maskStride + u];
}

template <class F>
void rotateSharpRows(const RotateJob& job) {
    const RotateJob j = job;
    const F f(j.format);
    const int64_t lu = int64_t{j.left} << 16, hu = int64_t{j.right} << 16;
    const int64_t lv = int64_t{j.top} << 16, hv = int64_t{j.bottom} << 16;
    for (int32_t row = 0; row < j.boxHeight; ++row) {
        const int64_t u = j.u0 - int64_t{row} * j.sinStep;
        const int64_t v = j.v0 + int64_t{row} * j.cosStep;
        int32_t first, last;
        rowSpan(j, u, v, lu, hu, lv, hv, first, last);
        uint8_t* d = j.dst + row * j.dstPitch;
        for (int32_t col = first; col < last; ++col) {
            const int32_t su = static_cast<int32_t>((u + int64_t{col} * j.cosStep) >> 16);
            const int32_t sv = static_cast<int32_t>((v + int64_t{col} * j.sinStep) >> 16);
            const uint32_t sp = f.load(j.src + sv * j.srcPitch, su);
            if ((sp & f.bits) == j.srcKey) continue;
            if (j.mask == nullptr) {
                f.store(d, col, sp);
                continue;
            }
            const uint32_t m = maskAt(j, su, sv);
            if (m == 0) continue;
            f.store(d, col, m >= 255 ? sp : f.lerp(f.load(d, col), sp, m));
        }
    }
}

template <class F>
void rotateSmoothRows(const RotateJob& job) {
    const RotateJob j = job;
    const F f(j.format);
    // Integer parts must satisfy left <= u, u + 1 < right (and the same for v).
    const int64_t lu = int64_t{j.left} << 16, hu = int64_t{j.right - 1} << 16;
    const int64_t lv = int64_t{j.top} << 16, hv = int64_t{j.bottom - 1} << 16;
    for (int32_t row = 0; row < j.boxHeight; ++row) {
        const int64_t u = j.u0 - int64_t{row} * j.sinStep;
        const int64_t v = j.v0 + int64_t{row} * j.cosStep;
        int32_t first, last;
        rowSpan(j, u, v, lu, hu, lv, hv, first, last);
        uint8_t* d = j.dst + row * j.dstPitch;
        for (int32_t col = first; col < last; ++col) {
            const int64_t pu = u + int64_t{col} * j.cosStep;
            const int64_t pv = v + int64_t{col} * j.sinStep;
            const int32_t su = static_cast<int32_t>(pu >> 16);
            const int32_t sv = static_cast<int32_t>(pv >> 16);
            const uint32_t fu = static_cast<uint32_t>(pu) & 0xFFFF;
            const uint32_t fv = static_cast<uint32_t>(pv) & 0xFFFF;
            const uint32_t w[4] = {((65535 - fu) * (65535 - fv)) >> 24, (fu * (65535 - fv)) >> 24,
                                   ((65535 - fu) * fv) >> 24, (fu * fv) >> 24};
            const uint8_t* r0 = j.src + sv * j.srcPitch;
            const uint8_t* r1 = r0 + j.srcPitch;
            const uint32_t p[4] = {f.load(r0, su), f.load(r0, su + 1), f.load(r1, su),
                                   f.load(r1, su + 1)};
            // A key neighbour counts as black and its weight as transparent.
            uint32_t transparent = 0, sample;
            if constexpr (F::kPackedBytes) {
                // The weights sum to at most 255, so bytes 0 and 2 can share one sum.
                uint32_t rb = 0, g = 0;
                for (int k = 0; k < 4; ++k) {
                    const uint32_t wk = (p[k] & f.bits) == j.srcKey ? 0 : w[k];
                    transparent += w[k] - wk;
                    rb += wk * (p[k] & 0xFF00FF);
                    g += wk * (p[k] & 0xFF00);
                }
                sample = ((rb >> 8) & 0xFF00FF) | ((g >> 8) & 0xFF00);
            } else {
                uint32_t c0 = 0, c1 = 0, c2 = 0;
                for (int k = 0; k < 4; ++k) {
                    const uint32_t wk = (p[k] & f.bits) == j.srcKey ? 0 : w[k];
                    transparent += w[k] - wk;
                    c0 += wk * f.channelOf(p[k], 0);
                    c1 += wk * f.channelOf(p[k], 1);
                    c2 += wk * f.channelOf(p[k], 2);
                }
                sample = f.fromChannels(c0 >> 8, c1 >> 8, c2 >> 8);
            }
            if (transparent > 136) continue;
            if (j.mask == nullptr) {
                f.store(d, col, sample);
                continue;
            }
            const uint32_t m = maskAt(j, static_cast<int32_t>((pu + 0x8000) >> 16),
                                      static_cast<int32_t>((pv + 0x8000) >> 16));
            if (m == 0) continue;
            f.store(d, col, m >= 255 ? sample : f.lerp(f.load(d, col), sample, m));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Stretched copy: every destination pixel is the area-weighted average of the source area it
// covers, as a halftone stretch gives it. Weights per axis are scaled to sum to exactly 4096, so
// the two-pass sum fits 32 bits and needs no division per pixel.

constexpr uint32_t kWeightOne = 4096;

struct AxisTaps {
    int32_t first = 0;  // first source index
    int32_t count = 0;  // number of taps (at most maxTaps)
};

// Fills taps[i] and weights[i * maxTaps ...] for `count` destination positions starting at
// `offset` of `destSize`, mapped onto `srcSize` source positions.
inline void buildAxis(int32_t srcSize, int32_t destSize, int32_t offset, int32_t count,
                      int32_t maxTaps, AxisTaps* taps, uint32_t* weights) {
    for (int32_t i = 0; i < count; ++i) {
        // Destination pixel covers [p * src, (p + 1) * src) in units where a source pixel is
        // destSize long.
        const int64_t p = int64_t{offset} + i;
        const int64_t lo = p * srcSize, hi = lo + srcSize;
        const int32_t first = static_cast<int32_t>(lo / destSize);
        int32_t last = static_cast<int32_t>((hi + destSize - 1) / destSize);
        if (last > srcSize) last = srcSize;
        int32_t n = last - first;
        if (n > maxTaps) n = maxTaps;
        uint32_t* w = weights + static_cast<intptr_t>(i) * maxTaps;
        // Each weight is the rounded share of the covered area taken cumulatively, so the
        // weights sum to exactly 4096 and none is off by more than one unit.
        int64_t covered = 0, given = 0;
        for (int32_t t = 0; t < maxTaps; ++t) {
            uint32_t weight = 0;
            if (t < n) {
                const int64_t a = int64_t{first + t} * destSize, b = a + destSize;
                covered += (b < hi ? b : hi) - (a > lo ? a : lo);
                const int64_t upTo = (covered * kWeightOne + srcSize / 2) / srcSize;
                weight = static_cast<uint32_t>(upTo - given);
                given = upTo;
            }
            w[t] = weight;
        }
        taps[i] = {first, n};
    }
}

// Scratch memory of one stretch, freed on every path.
struct StretchScratch {
    AxisTaps* xTaps = nullptr;
    uint32_t* xWeights = nullptr;
    int32_t* xIndex = nullptr;
    AxisTaps* yTaps = nullptr;
    uint32_t* yWeights = nullptr;
    uint32_t* rows = nullptr;      // two horizontally summed source rows, 3 planes each
    int32_t* rowOfSlot = nullptr;  // which source row each slot holds, -1 for none
    uint32_t* acc = nullptr;       // 3 planes

    ~StretchScratch() {
        delete[] xTaps;
        delete[] xWeights;
        delete[] xIndex;
        delete[] yTaps;
        delete[] yWeights;
        delete[] rows;
        delete[] rowOfSlot;
        delete[] acc;
    }
};

template <class T>
T* scratchArray(int64_t count) {
    return new (std::nothrow) T[static_cast<std::size_t>(count)];
}

template <class F>
bool stretchRows(const StretchJob& job) {
    const StretchJob j = job;
    const F f(j.format);
    const int32_t maxX = j.srcWidth / j.destWidth + 2, maxY = j.srcHeight / j.destHeight + 2;
    // Each summed source row is used at once, so two slots keep every row that consecutive
    // destination rows share (an enlargement reuses one row many times).
    const int32_t cw = j.clipWidth, slots = 2;
    // Scratch memory is bounded by the visible size and the tap counts, both bounded by the two
    // images' sizes.
    StretchScratch m;
    m.xTaps = scratchArray<AxisTaps>(cw);
    m.xWeights = scratchArray<uint32_t>(int64_t{cw} * maxX);
    m.xIndex = scratchArray<int32_t>(int64_t{cw} * maxX);
    m.yTaps = scratchArray<AxisTaps>(j.clipHeight);
    m.yWeights = scratchArray<uint32_t>(int64_t{j.clipHeight} * maxY);
    m.rows = scratchArray<uint32_t>(int64_t{slots} * 3 * cw);
    m.rowOfSlot = scratchArray<int32_t>(slots);
    m.acc = scratchArray<uint32_t>(int64_t{3} * cw);
    if (!m.xTaps || !m.xWeights || !m.xIndex || !m.yTaps || !m.yWeights || !m.rows ||
        !m.rowOfSlot || !m.acc) {
        return false;
    }
    buildAxis(j.srcWidth, j.destWidth, j.offsetX, cw, maxX, m.xTaps, m.xWeights);
    buildAxis(j.srcHeight, j.destHeight, j.offsetY, j.clipHeight, maxY, m.yTaps, m.yWeights);
    // Tap-major tables, so that the horizontal sum runs along the row; taps past a column's
    // count have weight 0 and read a pixel that exists.
    uint32_t* tapWeight = scratchArray<uint32_t>(int64_t{cw} * maxX);
    if (tapWeight == nullptr) return false;
    for (int32_t x = 0; x < cw; ++x) {
        for (int32_t t = 0; t < maxX; ++t) {
            const int32_t i = m.xTaps[x].first + t;
            m.xIndex[t * cw + x] = i < j.srcWidth ? i : j.srcWidth - 1;
            tapWeight[t * cw + x] = t < m.xTaps[x].count ? m.xWeights[x * maxX + t] : 0;
        }
    }
    // Whole taps of weight 0 (an exact enlargement has them) are not summed at all.
    bool tapUsed[64] = {};
    for (int32_t t = 0; t < maxX; ++t) {
        bool used = t >= 64;
        for (int32_t x = 0; x < cw && !used; ++x) used = tapWeight[t * cw + x] != 0;
        if (t < 64) tapUsed[t] = used;
    }
    for (int32_t s = 0; s < slots; ++s) m.rowOfSlot[s] = -1;
    uint32_t* a0 = m.acc;
    uint32_t* a1 = a0 + cw;
    uint32_t* a2 = a1 + cw;
    for (int32_t y = 0; y < j.clipHeight; ++y) {
        const uint32_t* single = nullptr;  // the one source row when it has all the weight
        bool started = false;
        for (int32_t ty = 0; ty < m.yTaps[y].count; ++ty) {
            const uint32_t wy = m.yWeights[static_cast<intptr_t>(y) * maxY + ty];
            if (wy == 0) continue;
            const int32_t srcRow = m.yTaps[y].first + ty;
            const int32_t slot = srcRow % slots;
            uint32_t* h0 = m.rows + static_cast<intptr_t>(slot) * 3 * cw;
            uint32_t* h1 = h0 + cw;
            uint32_t* h2 = h1 + cw;
            if (m.rowOfSlot[slot] != srcRow) {
                m.rowOfSlot[slot] = srcRow;
                const uint8_t* s = j.src + srcRow * j.srcPitch;
                for (int32_t i = 0; i < 3 * cw; ++i) h0[i] = 0;
                for (int32_t t = 0; t < maxX; ++t) {
                    if (t < 64 && !tapUsed[t]) continue;
                    const int32_t* idx = m.xIndex + t * cw;
                    const uint32_t* w = tapWeight + t * cw;
                    for (int32_t x = 0; x < cw; ++x) {
                        const uint32_t p = f.load(s, idx[x]);
                        h0[x] += w[x] * f.channelOf(p, 0);
                        h1[x] += w[x] * f.channelOf(p, 1);
                        h2[x] += w[x] * f.channelOf(p, 2);
                    }
                }
            }
            if (wy == kWeightOne) {
                single = h0;
            } else if (!started) {
                for (int32_t i = 0; i < 3 * cw; ++i) m.acc[i] = wy * ((h0[i] + 8) >> 4);
                started = true;
            } else {
                for (int32_t i = 0; i < 3 * cw; ++i) m.acc[i] += wy * ((h0[i] + 8) >> 4);
            }
        }
        uint8_t* d = j.dst + y * j.dstPitch;
        if (single != nullptr) {
            // wy * ((h + 8) >> 4) with wy = 4096, rounded at 1 << 20: the same value.
            const uint32_t* h1 = single + cw;
            const uint32_t* h2 = h1 + cw;
            for (int32_t x = 0; x < cw; ++x) {
                f.store(d, x,
                        f.fromChannels((((single[x] + 8) >> 4) + 128) >> 8,
                                       (((h1[x] + 8) >> 4) + 128) >> 8,
                                       (((h2[x] + 8) >> 4) + 128) >> 8));
            }
            continue;
        }
        const uint32_t half = 1u << 19;
        for (int32_t x = 0; x < cw; ++x) {
            f.store(
                d, x,
                f.fromChannels((a0[x] + half) >> 20, (a1[x] + half) >> 20, (a2[x] + half) >> 20));
        }
    }
    delete[] tapWeight;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The table of one variant.

template <template <class> class K>
constexpr tov::blend_detail::RectKernel byLayout(tov::blend_detail::Layout l) {
    switch (l) {
        case tov::blend_detail::kRgb565:
            return &K<Rgb565Layout>::run;
        case tov::blend_detail::kRgb555:
            return &K<Rgb555Layout>::run;
        case tov::blend_detail::kGeneric16:
            return &K<MaskedLayout<uint16_t>>::run;
        case tov::blend_detail::kBgr24:
            return &K<Bgr24Layout>::run;
        case tov::blend_detail::kBytes32:
            return &K<Bytes32Layout>::run;
        default:
            return &K<MaskedLayout<uint32_t>>::run;
    }
}

// clang-format off
template <class F> struct KeyedCopyK { static void run(const Job& j) { keyedCopyRows<F>(j); } };
template <class F> struct TranslucentK { static void run(const Job& j) { translucentRows<F>(j); } };
template <class F> struct MaskBlendK { static void run(const Job& j) { maskBlendRows<F>(j); } };
template <class F> struct MaskTranslucentK {
    static void run(const Job& j) { maskTranslucentRows<F, F::kBytes == 3>(j); }
};
template <class F> struct ColourScaleK { static void run(const Job& j) { colourScaleRows<F>(j); } };
template <class F> struct FillK { static void run(const Job& j) { fillRows<F>(j); } };
template <class F> struct TranslucentFillK {
    static void run(const Job& j) { translucentFillRows<F>(j); }
};
template <class F> struct CoverageK { static void run(const Job& j) { coverageRows<F>(j); } };
// clang-format on

template <template <class> class K>
constexpr void fillOp(tov::blend_detail::KernelTable& t, tov::blend_detail::Op op) {
    for (int l = 0; l < tov::blend_detail::kLayoutCount; ++l)
        t.rect[op][l] = byLayout<K>(static_cast<tov::blend_detail::Layout>(l));
}

template <class F>
constexpr void fillShapes(tov::blend_detail::KernelTable& t, tov::blend_detail::Layout l) {
    t.rotateSharp[l] = &rotateSharpRows<F>;
    t.rotateSmooth[l] = &rotateSmoothRows<F>;
    t.stretch[l] = &stretchRows<F>;
}

constexpr tov::blend_detail::KernelTable buildTable() {
    using namespace tov::blend_detail;
    KernelTable t{};
    fillOp<KeyedCopyK>(t, kKeyedCopy);
    fillOp<TranslucentK>(t, kTranslucent);
    fillOp<MaskBlendK>(t, kMaskBlend);
    fillOp<MaskTranslucentK>(t, kMaskTranslucent);
    fillOp<ColourScaleK>(t, kColourScale);
    fillOp<FillK>(t, kFill);
    fillOp<TranslucentFillK>(t, kTranslucentFill);
    fillOp<CoverageK>(t, kCoverage);
    t.rect[kKeyedCopy][kBgr24] = &keyedCopy24;
    t.rect[kTranslucent][kBgr24] = &translucent24;
    t.rect[kMaskBlend][kBgr24] = &maskBlend24;
    t.rect[kColourScale][kBgr24] = &colourScale24;
    t.rect[kFill][kBgr24] = &fill24;
    t.rect[kTranslucentFill][kBgr24] = &translucentFill24;
    t.rect[kCoverage][kBgr24] = &coverage24;
    fillShapes<Rgb565Layout>(t, kRgb565);
    fillShapes<Rgb555Layout>(t, kRgb555);
    fillShapes<MaskedLayout<uint16_t>>(t, kGeneric16);
    fillShapes<Bgr24Layout>(t, kBgr24);
    fillShapes<Bytes32Layout>(t, kBytes32);
    fillShapes<MaskedLayout<uint32_t>>(t, kGeneric32);
    return t;
}

}  // namespace
