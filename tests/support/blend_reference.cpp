// The per-pixel reference of the blending routines and the test surfaces they draw on.
#include "support/blend_reference.h"

#include <array>
#include <cmath>
#include <cstring>

namespace tov::test {

namespace {

// Whole bytes only: 16 bits give 2, 24 give 3 and 32 give 4, while a format stated as 15 bits
// would give 1.
int32_t bytesPer(const PixelFormat& f) {
    return f.bitsPerPixel / 8;
}

// The three channel masks as they lie in the pixel value (24 bits: red, green, blue bytes).
std::array<uint32_t, 3> masksOf(const PixelFormat& f) {
    // The mask fields of a 24-bit format are not read; its channel layout is fixed here.
    if (f.bitsPerPixel == 24) return {0xFF0000u, 0xFF00u, 0xFFu};
    return {f.redMask, f.greenMask, f.blueMask};
}

uint32_t allChannels(const PixelFormat& f) {
    const auto m = masksOf(f);
    return m[0] | m[1] | m[2];
}

// The mask must not be 0: with no bit to find, the shift count would run past the width of the
// value.
int lowestBit(uint32_t m) {
    int n = 0;
    while (((m >> n) & 1u) == 0) ++n;
    return n;
}

// The key must already be a pixel value of this format, as toPixel gives it. Bits outside the
// channel masks are ignored in the pixel but not in the key, so a key with such bits would never
// match.
bool isKey(const PixelFormat& f, uint32_t pixel, uint32_t key) {
    return (pixel & allChannels(f)) == key;
}

// Per channel, on the masked value in place: d + (((s - d) * w) >> shift), kept in the mask.
uint32_t mix(const PixelFormat& f, uint32_t d, uint32_t s, int64_t w, int shift = 8) {
    uint32_t out = 0;
    for (uint32_t m : masksOf(f)) {
        // Signed 64-bit values let the difference go negative, and the shift then rounds down, not
        // towards zero. With weight 127, going from 100 to 200 gives 100 + 49 = 149, and from 200
        // to 100 gives 200 - 50 = 150. For the higher channels the final mask cuts off the
        // fraction that falls into the bits below.
        const int64_t cd = d & m, cs = s & m;
        out |= static_cast<uint32_t>(cd + (((cs - cd) * w) >> shift)) & m;
    }
    return out;
}

}  // namespace

TestSurface::TestSurface(int32_t width, int32_t height, const PixelFormat& format,
                         int32_t padding) {
    view.width = width;
    view.height = height;
    view.format = format;
    const int32_t bpp = bytesPer(format);
    // Rows are rounded up to whole 32-bit words: 5 pixels of 3 bytes without padding give 15, so a
    // pitch of 16.
    view.pitch = (width * bpp + padding + 3) / 4 * 4;
    // One word more than the rows need, and everything starts as the same pattern. A write into
    // the row padding or just past the last row therefore changes storage, which sameBytes
    // compares in full.
    storage.assign(static_cast<size_t>(view.pitch) * height / 4 + 1, 0xA5A5A5A5u);
    view.pixels = reinterpret_cast<uint8_t*>(storage.data());
}

TestSurface::TestSurface(const TestSurface& other) : storage(other.storage), view(other.view) {
    // The copied view still points into the other surface's storage, so it has to be turned to
    // this object's own copy.
    view.pixels = reinterpret_cast<uint8_t*>(storage.data());
}

uint32_t TestSurface::get(int32_t x, int32_t y) const {
    const uint8_t* p = view.row(y) + x * bytesPer(view.format);
    // Only the pixel's own bytes are copied over the zero, so a 24-bit pixel comes back with its
    // top byte 0. The coordinates are not checked.
    uint32_t v = 0;
    std::memcpy(&v, p, bytesPer(view.format));
    return v;
}

void TestSurface::set(int32_t x, int32_t y, uint32_t pixel) {
    uint8_t* p = view.row(y) + x * bytesPer(view.format);
    // Writes just the pixel's bytes; a 4-byte store would damage the next pixel in 24-bit rows.
    std::memcpy(p, &pixel, bytesPer(view.format));
}

void TestSurface::fill(uint32_t pixel) {
    for (int32_t y = 0; y < view.height; ++y)
        for (int32_t x = 0; x < view.width; ++x) set(x, y, pixel);
}

// Compares padding and the spare last word too, not only the visible pixels.
bool TestSurface::sameBytes(const TestSurface& other) const {
    return storage == other.storage;
}

TestMask::TestMask(int32_t width, int32_t height, int32_t padding) {
    view.width = width;
    view.height = height;
    // Unlike a surface's pitch, the stride is not rounded, so odd strides can be tested.
    view.stride = width + padding;
    bytes.assign(static_cast<size_t>(view.stride) * height, 0);
    view.bytes = bytes.data();
}

void fillRandom(TestSurface& s, std::mt19937& rng, uint32_t keyPixel, int keyOneIn) {
    // 32 bits need their own case because shifting a 32-bit 1 by 32 is undefined. The random bits
    // also fill those outside the channel masks.
    const uint32_t bits =
        s.view.format.bitsPerPixel == 32 ? 0xFFFFFFFFu : (1u << s.view.format.bitsPerPixel) - 1;
    for (int32_t y = 0; y < s.view.height; ++y) {
        for (int32_t x = 0; x < s.view.width; ++x) {
            // About one pixel in keyOneIn becomes the key, and 0 turns keys off. The number of
            // random draws depends on the outcome, so changing this line changes all later pixels
            // for the same seed.
            const bool key = keyOneIn > 0 && rng() % static_cast<uint32_t>(keyOneIn) == 0;
            s.set(x, y, key ? keyPixel : rng() & bits);
        }
    }
}

void fillRandom(TestMask& m, std::mt19937& rng) {
    for (int32_t y = 0; y < m.view.height; ++y) {
        for (int32_t x = 0; x < m.view.width; ++x) {
            // 0 and 255 take paths of their own in the blends, so each gets an extra one-in-eight
            // chance; plain random bytes would seldom hit them.
            const uint32_t r = rng() % 8;
            m.at(x, y) = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(rng());
        }
    }
}

namespace ref {

// Turns a 0xRRGGBB colour into a pixel, scaling each channel to its mask's range and rounding
// down. With a 5-bit channel 128 becomes 31 * 128 / 255 = 15.
uint32_t toPixel(const PixelFormat& f, uint32_t colour) {
    if (f.bitsPerPixel == 24) return colour & 0xFFFFFF;
    uint32_t out = 0;
    const auto masks = masksOf(f);
    for (int c = 0; c < 3; ++c) {
        const int sh = lowestBit(masks[c]);
        const uint32_t maximum = masks[c] >> sh;
        const uint32_t value = (colour >> (16 - 8 * c)) & 0xFF;
        out |= (maximum * value / 255) << sh;
    }
    return out;
}

uint32_t toCoveragePixel(const PixelFormat& f, uint32_t colour) {
    if (f.bitsPerPixel == 24) return colour & 0xFFFFFF;
    uint32_t out = 0;
    const auto masks = masksOf(f);
    for (int c = 0; c < 3; ++c) {
        // The mask is scaled in place here, and 64 bits keep the product from overflowing when a
        // mask lies in the top byte. For mask 0xF800 and value 128 the quotient is 0x7C7C, which
        // the mask cuts to 0x7800, that is 15 in the channel.
        const uint64_t value = (colour >> (16 - 8 * c)) & 0xFF;
        out |= static_cast<uint32_t>(value * masks[c] / 255) & masks[c];
    }
    return out;
}

// r is a half-open rectangle in the source, and its top left corner lands on (x, y). Nothing is
// clipped, so both areas must lie inside their surfaces. Pixels are copied raw, which needs the
// same format on both sides.
void keyedCopy(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
               uint32_t key) {
    const uint32_t k = toPixel(s.view.format, key);
    for (int32_t j = r.top; j < r.bottom; ++j)
        for (int32_t i = r.left; i < r.right; ++i)
            if (!isKey(s.view.format, s.get(i, j), k))
                t.set(x + i - r.left, y + j - r.top, s.get(i, j));
}

// level runs from 0 to 256, where 256 gives the source channels unchanged.
void translucent(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
                 uint32_t key, uint32_t targetKey, uint32_t level) {
    const PixelFormat& f = s.view.format;
    const uint32_t k = toPixel(f, key), tk = toPixel(f, targetKey);
    for (int32_t j = r.top; j < r.bottom; ++j) {
        for (int32_t i = r.left; i < r.right; ++i) {
            const uint32_t sp = s.get(i, j);
            if (isKey(f, sp, k)) continue;
            const int32_t dx = x + i - r.left, dy = y + j - r.top;
            const uint32_t dp = t.get(dx, dy);
            uint32_t out = 0;
            // A target pixel holding the target key counts as black, so the key colour does not
            // bleed into the result: a source channel of 200 at level 128 gives 100.
            if (isKey(f, dp, tk)) {
                for (uint32_t m : masksOf(f))
                    out |= static_cast<uint32_t>((int64_t{sp & m} * level) >> 8) & m;
            } else {
                out = mix(f, dp, sp, level);
            }
            t.set(dx, dy, out);
        }
    }
}

void maskBlend(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
               const TestMask& m, uint32_t key) {
    const PixelFormat& f = s.view.format;
    const uint32_t k = toPixel(f, key);
    for (int32_t j = r.top; j < r.bottom; ++j) {
        for (int32_t i = r.left; i < r.right; ++i) {
            const uint32_t sp = s.get(i, j);
            // The mask is read at source coordinates, not relative to r, so it must cover r as it
            // lies in the source.
            const uint32_t mv = m.view.row(j)[i];
            if (isKey(f, sp, k) || mv == 0) continue;
            const int32_t dx = x + i - r.left, dy = y + j - r.top;
            // 255 copies the source outright, since as a weight out of 256 it would fall short:
            // from 0 to 255 it reaches only 254.
            t.set(dx, dy, mv == 255 ? sp : mix(f, t.get(dx, dy), sp, mv));
        }
    }
}

void maskTranslucent(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
                     const TestMask& m, uint32_t key, uint32_t level) {
    const PixelFormat& f = s.view.format;
    const uint32_t k = toPixel(f, key);
    for (int32_t j = r.top; j < r.bottom; ++j) {
        for (int32_t i = r.left; i < r.right; ++i) {
            const uint32_t sp = s.get(i, j);
            const uint32_t mv = m.view.row(j)[i];
            if (isKey(f, sp, k) || mv == 0) continue;
            const int32_t dx = x + i - r.left, dy = y + j - r.top;
            const uint32_t dp = t.get(dx, dy);
            // mask + 1 makes 255 a full 256, so level 256 can reach the source exactly. 24-bit
            // pixels keep all 16 bits of the product, other formats cut the weight to 8 bits
            // first. For mask 127, level 3 and a difference of 200, the product 384 adds 1 in the
            // first case and 0 in the second.
            if (f.bitsPerPixel == 24) {
                t.set(dx, dy, mix(f, dp, sp, int64_t{mv + 1} * level, 16));
            } else {
                t.set(dx, dy, mix(f, dp, sp, ((mv + 1) * level) >> 8));
            }
        }
    }
}

// Mixes the source with a colour and overwrites the target without reading it. The level must not
// exceed 256, or 256 - level wraps around.
void colourScale(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
                 uint32_t key, uint32_t colour, uint32_t level) {
    const PixelFormat& f = s.view.format;
    const uint32_t k = toPixel(f, key), c = toPixel(f, colour);
    for (int32_t j = r.top; j < r.bottom; ++j) {
        for (int32_t i = r.left; i < r.right; ++i) {
            const uint32_t sp = s.get(i, j);
            uint32_t out = 0;
            for (uint32_t m : masksOf(f)) {
                const int64_t cc = c & m, cs = sp & m;
                // Key pixels are not skipped but count as black, leaving the colour's share alone.
                // With colour 100 and level 64, a source channel of 200 gives 175 and a key pixel
                // gives 25.
                const int64_t v =
                    isKey(f, sp, k) ? (cc * level) >> 8 : (cs * (256 - level) + cc * level) >> 8;
                out |= static_cast<uint32_t>(v) & m;
            }
            t.set(x + i - r.left, y + j - r.top, out);
        }
    }
}

void fill(TestSurface& t, PixelRect r, uint32_t colour) {
    const uint32_t c = toPixel(t.view.format, colour);
    for (int32_t j = r.top; j < r.bottom; ++j)
        for (int32_t i = r.left; i < r.right; ++i) t.set(i, j, c);
}

void translucentFill(TestSurface& t, PixelRect r, uint32_t colour, uint32_t level) {
    const PixelFormat& f = t.view.format;
    const uint32_t c = toPixel(f, colour);
    for (int32_t j = r.top; j < r.bottom; ++j) {
        for (int32_t i = r.left; i < r.right; ++i) {
            const uint32_t dp = t.get(i, j);
            uint32_t out = 0;
            for (uint32_t m : masksOf(f)) {
                const int64_t cc = c & m, cd = dp & m;
                // The same result as mix with this level, as the sum is rounded down once. No key
                // is checked, and the level must not exceed 256.
                out |= static_cast<uint32_t>((cd * (256 - level) + cc * level) >> 8) & m;
            }
            t.set(i, j, out);
        }
    }
}

// Here r lies in the mask, whose values serve as weights for one colour: 0 leaves the target as it
// is and 255 sets the colour exactly.
void coverage(TestSurface& t, int32_t x, int32_t y, const TestMask& a, PixelRect r,
              uint32_t colour) {
    const PixelFormat& f = t.view.format;
    const uint32_t c = toCoveragePixel(f, colour);
    for (int32_t j = r.top; j < r.bottom; ++j) {
        for (int32_t i = r.left; i < r.right; ++i) {
            const uint32_t av = a.view.row(j)[i];
            if (av == 0) continue;
            const int32_t dx = x + i - r.left, dy = y + j - r.top;
            t.set(dx, dy, av == 255 ? c : mix(f, t.get(dx, dy), c, av));
        }
    }
}

namespace {

// Plain division rounds towards zero, which would put a position just left of pixel 0 into pixel
// 0; this gives -1 for -1 / 65536.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// sin and cos of a whole-degree angle from 91 single-precision cosines, by quadrant.
void sinCos(int64_t degrees, int32_t& sinStep, int32_t& cosStep) {
    float table[91];
    for (int i = 0; i <= 90; ++i) table[i] = static_cast<float>(std::cos(i * M_PI / 180.0));
    // Brings negative angles into 0 to 359 first. -30 becomes 330, so quadrant 3 and rest 60: the
    // cosine is table[30] and the sine -table[60], or -0.5.
    const int a = static_cast<int>(((degrees % 360) + 360) % 360);
    const int q = a / 90, r = a % 90;
    const float c[4] = {table[r], -table[90 - r], -table[r], table[90 - r]};
    const float s[4] = {table[90 - r], table[r], -table[90 - r], -table[r]};
    // 16.16 fixed point, cut towards zero. The float table and this cut both shape the last bits,
    // so more exact values would move sample positions.
    cosStep = static_cast<int32_t>(c[q] * 65536.0f);
    sinStep = static_cast<int32_t>(s[q] * 65536.0f);
}

// Weighted sum of four neighbouring pixels. Key pixels add nothing and the rest is not scaled up
// to make good for them, so samples beside key areas get darker; their total weight goes out
// through transparent for the caller to judge.
uint32_t channelSum(const PixelFormat& f, const uint32_t* p, const uint32_t* w, uint32_t key,
                    uint32_t& transparent) {
    transparent = 0;
    uint32_t out = 0;
    for (uint32_t m : masksOf(f)) {
        const int sh = lowestBit(m);
        uint32_t sum = 0;
        for (int k = 0; k < 4; ++k)
            if (!isKey(f, p[k], key)) sum += w[k] * ((p[k] & m) >> sh);
        out |= (sum >> 8) << sh;
    }
    for (int k = 0; k < 4; ++k)
        if (isKey(f, p[k], key)) transparent += w[k];
    return out;
}

}  // namespace

// Turns r about its centre, with (x, y) the top left corner it would have unturned. Every target
// pixel is mapped back into the source, which leaves no holes. At 90 degrees a source point right
// of the centre lands at a larger y.
void rotate(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
            int32_t degrees, uint32_t key, const TestMask* mask, bool smooth) {
    const PixelFormat& f = s.view.format;
    const uint32_t k = toPixel(f, key);
    int32_t sn, cs;
    // The angle is negated because the mapping runs from target to source; widening first keeps
    // the smallest int32_t from overflowing.
    sinCos(-int64_t{degrees}, sn, cs);
    const int64_t w = r.right - r.left, h = r.bottom - r.top;
    for (int32_t py = 0; py < t.view.height; ++py) {
        for (int32_t px = 0; px < t.view.width; ++px) {
            // Pixel centre relative to the destination centre, in half pixels, turned back.
            const int64_t ox = 2 * int64_t{px} + 1 - (2 * int64_t{x} + w);
            const int64_t oy = 2 * int64_t{py} + 1 - (2 * int64_t{y} + h);
            // Half pixels times 16.16 steps, halved, give 16.16 source positions. For r from 0 to
            // 4, x = 0, px = 0 and no turn, ox is -3 and u is 131072 - 98304 = 32768, the centre
            // of source pixel 0.
            int64_t u = (2 * int64_t{r.left} + w) * 32768 + floorDiv(ox * cs - oy * sn, 2);
            int64_t v = (2 * int64_t{r.top} + h) * 32768 + floorDiv(ox * sn + oy * cs, 2);
            uint32_t sample;
            int64_t mu, mv;
            if (!smooth) {
                const int64_t su = floorDiv(u, 65536), sv = floorDiv(v, 65536);
                if (su < r.left || su >= r.right || sv < r.top || sv >= r.bottom) continue;
                sample = s.get(static_cast<int32_t>(su), static_cast<int32_t>(sv));
                if (isKey(f, sample, k)) continue;
                mu = su, mv = sv;
            } else {
                // Moves from pixel edges to pixel centres, so the whole part names the top left of
                // the four neighbours and the fraction lies between their centres.
                u -= 0x8000, v -= 0x8000;
                const int64_t su = floorDiv(u, 65536), sv = floorDiv(v, 65536);
                // All four neighbours must lie in r. Even at 0 degrees this leaves out the last
                // column and row.
                if (su < r.left || su + 1 >= r.right || sv < r.top || sv + 1 >= r.bottom) continue;
                const uint32_t fu = static_cast<uint32_t>(u - su * 65536);
                const uint32_t fv = static_cast<uint32_t>(v - sv * 65536);
                // 65535 squared still fits 32 bits. The weights are cut to at most 255 and need
                // not sum to it: halfway both ways they are 63, 63, 63 and 64. A full 255 channel
                // exactly on a pixel thus comes out as 254.
                const uint32_t wt[4] = {((65535 - fu) * (65535 - fv)) >> 24,
                                        (fu * (65535 - fv)) >> 24, ((65535 - fu) * fv) >> 24,
                                        (fu * fv) >> 24};
                const int32_t iu = static_cast<int32_t>(su), iv = static_cast<int32_t>(sv);
                const uint32_t p[4] = {s.get(iu, iv), s.get(iu + 1, iv), s.get(iu, iv + 1),
                                       s.get(iu + 1, iv + 1)};
                uint32_t transparent;
                sample = channelSum(f, p, wt, k, transparent);
                // Halfway between four pixels, two key neighbours weigh at most 127 and the sample
                // is still drawn; three weigh at least 189 and it is dropped.
                if (transparent > 136) continue;
                // Adds the half pixel back, so the mask is read at the same source pixel as in the
                // unsmoothed case.
                mu = floorDiv(u + 0x8000, 65536), mv = floorDiv(v + 0x8000, 65536);
            }
            if (mask == nullptr) {
                t.set(px, py, sample);
                continue;
            }
            // Positions outside the mask count as 0 and draw nothing.
            uint32_t m = 0;
            if (mu >= 0 && mv >= 0 && mu < mask->view.width && mv < mask->view.height)
                m = mask->view.row(static_cast<int32_t>(mv))[mu];
            if (m == 0) continue;
            t.set(px, py, m >= 255 ? sample : mix(f, t.get(px, py), sample, m));
        }
    }
}

namespace {

// Weights (summing to 4096) of the source positions under destination position p.
std::vector<std::pair<int32_t, uint32_t>> axisWeights(int64_t p, int64_t src, int64_t dest) {
    std::vector<std::pair<int32_t, uint32_t>> out;
    // Both axes are scaled to src * dest units, which makes all overlaps whole numbers: a
    // destination pixel spans src units and a source pixel dest units.
    const int64_t lo = p * src, hi = lo + src;
    int64_t covered = 0, given = 0;
    for (int64_t i = 0; i < src; ++i) {
        const int64_t a = i * dest, b = a + dest;
        const int64_t overlap = std::min(b, hi) - std::max(a, lo);
        if (overlap <= 0) continue;
        covered += overlap;
        // Rounds the running total instead of each weight, so the weights sum to exactly 4096. For
        // src 3, dest 2 and p 0 the overlaps 2 and 1 give 2731 and 1365.
        const int64_t upTo = (covered * 4096 + src / 2) / src;
        out.emplace_back(static_cast<int32_t>(i), static_cast<uint32_t>(upTo - given));
        given = upTo;
    }
    return out;
}

}  // namespace

void stretch(TestSurface& t, PixelRect dest, const TestSurface& s, PixelRect src) {
    const PixelFormat& f = s.view.format;
    const int64_t sw = src.right - src.left, sh = src.bottom - src.top;
    const int64_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    // Only the loops are clipped to the target. The weights still use the position within the full
    // dest, so clipping does not shift the picture; src is not clipped and must lie inside the
    // source.
    for (int32_t py = std::max(dest.top, 0); py < std::min(dest.bottom, t.view.height); ++py) {
        const auto wy = axisWeights(py - dest.top, sh, dh);
        for (int32_t px = std::max(dest.left, 0); px < std::min(dest.right, t.view.width); ++px) {
            const auto wx = axisWeights(px - dest.left, sw, dw);
            uint32_t out = 0;
            for (uint32_t m : masksOf(f)) {
                const int sft = lowestBit(m);
                uint64_t total = 0;
                for (auto [j, wj] : wy) {
                    uint64_t row = 0;
                    for (auto [i, wi] : wx)
                        row += uint64_t{wi} * ((s.get(src.left + i, src.top + j) & m) >> sft);
                    // The row sum carries 12 fraction bits and is rounded to 8; the vertical
                    // weight adds 12, hence the rounded shift by 20 below. An even area of 200
                    // gives 819200, then 51200, and ends at 200 again.
                    total += wj * ((row + 8) >> 4);
                }
                out |= static_cast<uint32_t>((total + (1u << 19)) >> 20) << sft;
            }
            t.set(px, py, out);
        }
    }
}

}  // namespace ref
}  // namespace tov::test
