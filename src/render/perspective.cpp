// The perspective drawing routines: each destination pixel is mapped back onto the sprite's
// plane (one division per pixel; the three linear forms step along the row).
#include "render/perspective.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tov {

namespace {

// Fills a target area with a picture seen through a PerspectiveMap. DrawPerspective checks formats
// and rects, clips the area and picks the drawRows instance for the pixel size and the filter.
// drawRows samples the source for each pixel it does not skip and hands the colour to combine,
// which works out the new destination pixel or reports that the old one stays. Source and target
// share one Channels, taken from the target's format, so both must lay out their channels alike.
// Keys are compared as whole raw pixels, before any channel is split off.
struct Channels {
    uint32_t mask[3];
    uint32_t shift[3];
};

// 24-bit pixels use fixed masks that match the byte order of load<3> and store<3>; the other
// depths take theirs from the format. Index 0 is the highest byte in the 24-bit case.
Channels channelsOf(const PixelFormat& f) {
    if (f.bitsPerPixel == 24) return {{0xFF0000, 0xFF00, 0xFF}, {16, 8, 0}};
    Channels c{};
    for (int i = 0; i < 3; ++i) {
        const PixelChannel ch = f.channel(i);
        c.mask[i] = ch.mask;
        c.shift[i] = ch.shift;
    }
    return c;
}

// Copying through memcpy keeps the access valid at any address. The 3-byte case reads exactly
// three bytes, so the last pixel of a row never pulls in a byte behind it.
template <int B>
inline uint32_t load(const uint8_t* p) {
    if constexpr (B == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else if constexpr (B == 3) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int B>
inline void store(uint8_t* p, uint32_t v) {
    if constexpr (B == 2) {
        const uint16_t s = static_cast<uint16_t>(v);
        std::memcpy(p, &s, 2);
    } else if constexpr (B == 3) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

inline int32_t channel(uint32_t p, const Channels& c, int i) {
    return static_cast<int32_t>((p & c.mask[i]) >> c.shift[i]);
}

// Bits outside the three masks come out as zero, so whatever the spare bits of a pixel held is
// lost once it passes through here.
inline uint32_t compose(const int32_t v[3], const Channels& c) {
    uint32_t p = 0;
    for (int i = 0; i < 3; ++i) p |= (static_cast<uint32_t>(v[i]) << c.shift[i]) & c.mask[i];
    return p;
}

// d + (((s - d) x w) >> shift) per channel, the shift arithmetic.
inline uint32_t mix(uint32_t s, uint32_t d, int32_t w, int shift, const Channels& c) {
    // The product is signed: for s = 0, d = 255, w = 128 and shift 8 it is -32640, which shifts
    // down to -128 and gives 127. The division rounds towards minus infinity, so fading down and
    // fading up can differ by one.
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t dc = channel(d, c, i);
        v[i] = dc + static_cast<int32_t>((int64_t{channel(s, c, i) - dc} * w) >> shift);
    }
    return compose(v, c);
}

// Equals mixing with black: a channel of 200 at w = 128 becomes 100. The weight must stay below
// 256, which combine ensures by copying the colour at full level.
inline uint32_t scaleBy(uint32_t s, int32_t w, const Channels& c) {
    int32_t v[3];
    for (int i = 0; i < 3; ++i) v[i] = (channel(s, c, i) * w) >> 8;
    return compose(v, c);
}

// The sampled colour s combined with the destination pixel d by mode; false: d stays.
template <int B>
inline bool combine(uint32_t s, uint32_t& d, const PerspectiveDraw& p, const MaskView* mask,
                    int32_t mx, int32_t my, const Channels& c) {
    switch (p.mode) {
        case PerspectiveMode::Plain:
            d = s;
            return true;
        case PerspectiveMode::Translucent:
            if (p.level >= 256) {
                d = s;
            } else if (d == p.targetKey) {
                // A destination that still holds the key has no real colour to blend with, so the
                // source is darkened by the level instead of being tinted with the key.
                d = scaleBy(s, static_cast<int32_t>(p.level), c);
            } else {
                d = mix(s, d, static_cast<int32_t>(p.level), 8, c);
            }
            return true;
        default: {
            // Without a mask, or outside it, the coverage is 0 and the pixel stays as it is; a
            // masked draw with a null mask therefore changes nothing.
            const int32_t m = mask && mx >= 0 && my >= 0 && mx < mask->width && my < mask->height
                                  ? mask->row(my)[mx]
                                  : 0;
            if (m == 0) return false;
            if (p.mode == PerspectiveMode::Masked || p.level >= 256) {
                // Coverage 255 copies the colour because the shift by 8 would fall short: 255 over
                // 0 at weight 255 gives 254. MaskedTranslucent at level 256 or more takes this
                // same path.
                d = m == 255 ? s : mix(s, d, m, 8, c);
            } else if (B == 3) {
                // 24-bit pixels keep the full 16-bit weight, the other depths cut it to 8 bits
                // first, and the results can differ. With m = 9 and level 50 the product is 500: a
                // channel going from 0 to 255 becomes 1 here (127500 >> 16), but stays 0 below,
                // where the weight shrinks to 1.
                d = mix(s, d, (m + 1) * static_cast<int32_t>(p.level), 16, c);
            } else {
                d = mix(s, d, ((m + 1) * static_cast<int32_t>(p.level)) >> 8, 8, c);
            }
            return true;
        }
    }
}

template <int B, bool Filter>
void drawRows(const SurfaceView& target, const SurfaceView& src, const PerspectiveMap& map,
              const PerspectiveDraw& p, const PixelRect& area) {
    const Channels c = channelsOf(target.format);
    // 24 bits, and 32 bits with the channels in the three low bytes: plain byte arithmetic.
    const bool bytes = c.mask[0] == 0xFF0000 && c.mask[1] == 0xFF00 && c.mask[2] == 0xFF;
    const int32_t w = static_cast<int32_t>(p.rect.width()),
                  h = static_cast<int32_t>(p.rect.height());
    const MaskView* mask =
        (p.mode == PerspectiveMode::Masked || p.mode == PerspectiveMode::MaskedTranslucent)
            ? p.mask
            : nullptr;
    // A hair of slack so that exact integer points (the identity) do not fall to the pixel
    // before through rounding.
    constexpr double kSlack = 1e-7;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const double py = static_cast<double>(y) - p.originY;
        const double x0 = static_cast<double>(area.left) - p.originX;
        // The forms are evaluated afresh at the left edge of each row, so rounding errors from the
        // steps cannot build up from row to row, and a clipped area starts at the right source
        // point.
        double nu = map.uA * x0 + map.uB * py + map.uC;
        double nv = map.vA * x0 + map.vB * py + map.vC;
        double dn = map.dA * x0 + map.dB * py + map.dC;
        uint8_t* out = target.row(y) + static_cast<intptr_t>(area.left) * B;
        // The steps sit in the loop header so that every continue below still advances the pointer
        // and all three forms together.
        for (int32_t x = area.left; x < area.right;
             ++x, out += B, nu += map.uA, nv += map.vA, dn += map.dA) {
            // Behind the camera, or seen edge-on.
            if (!(dn * map.facing > 1e-12)) continue;
            const double inv = 1.0 / dn;
            const double u = nu * inv + kSlack, v = nv * inv + kSlack;
            uint32_t d = load<B>(out);
            if constexpr (!Filter) {
                // Testing before the cast matters: truncation would turn -0.5 into 0 and smear the
                // edge column outwards. The negated form also rejects a NaN.
                if (!(u >= 0 && v >= 0 && u < w && v < h)) continue;
                const int32_t iu = static_cast<int32_t>(u), iv = static_cast<int32_t>(v);
                const int32_t sx = p.rect.left + iu, sy = p.rect.top + iv;
                const uint32_t s = load<B>(src.row(sy) + static_cast<intptr_t>(sx) * B);
                if (s == p.sourceKey) continue;
                if (combine<B>(s, d, p, mask, sx, sy, c)) store<B>(out, d);
            } else {
                // The range reaches one pixel beyond the left and top edges, where the right or
                // lower neighbours still lie on the picture. At u = -0.25, iu is -1 and fx is 192,
                // so column 0 gets 192/256 of the horizontal weight and the edge fades out.
                if (!(u > -1 && v > -1 && u < w && v < h)) continue;
                // u, v > -1: truncating u + 1 floors it.
                const int32_t iu = static_cast<int32_t>(u + 1.0) - 1;
                const int32_t iv = static_cast<int32_t>(v + 1.0) - 1;
                const int32_t fx = static_cast<int32_t>((u - iu) * 256.0);
                const int32_t fy = static_cast<int32_t>((v - iv) * 256.0);
                // Order is top left, top right, bottom left, bottom right, the same as q. The four
                // weights add up to exactly 65536, which is why the sums are shifted down by 16
                // later.
                const int32_t weight[4] = {(256 - fx) * (256 - fy), fx * (256 - fy),
                                           (256 - fx) * fy, fx * fy};
                uint32_t q[4];
                int32_t transparent = 0;
                if (iu >= 0 && iv >= 0 && iu + 1 < w && iv + 1 < h) {
                    // Inside the picture: the four pixels from two rows, no edge tests.
                    const uint8_t* r0 =
                        src.row(p.rect.top + iv) + static_cast<intptr_t>(p.rect.left + iu) * B;
                    const uint8_t* r1 = r0 + src.pitch;
                    q[0] = load<B>(r0);
                    q[1] = load<B>(r0 + B);
                    q[2] = load<B>(r1);
                    q[3] = load<B>(r1 + B);
                    for (int k = 0; k < 4; ++k) {
                        if (q[k] == p.sourceKey) {
                            // The destination colour stands in for the key, so the key never
                            // bleeds into the blend; the weight is still counted as transparent.
                            q[k] = d;
                            transparent += weight[k];
                        }
                    }
                } else {
                    for (int k = 0; k < 4; ++k) {
                        // Bit 0 of k picks the column and bit 1 the row, matching the order of
                        // weight.
                        const int32_t qu = iu + (k & 1), qv = iv + (k >> 1);
                        uint32_t s = d;
                        if (qu >= 0 && qv >= 0 && qu < w && qv < h) {
                            s = load<B>(src.row(p.rect.top + qv) +
                                        static_cast<intptr_t>(p.rect.left + qu) * B);
                            if (s == p.sourceKey) {
                                s = d;
                                transparent += weight[k];
                            }
                        } else {
                            transparent += weight[k];
                        }
                        q[k] = s;
                    }
                }
                // At least 263 of the 65536 weight units must come from real picture pixels. With
                // only the bottom right one present, fx = fy = 16 gives 256 and is skipped, while
                // fx = 17 and fy = 16 gives 272 and is drawn.
                if (transparent > 0xFEF9) continue;
                uint32_t s;
                if (bytes) {
                    // Byte channels: two of them per 64-bit product (each sum stays below 2^24).
                    uint64_t lo = 0, mid = 0;
                    for (int k = 0; k < 4; ++k) {
                        // The high byte moves from bit 16 up to bit 32, leaving room for the low
                        // byte's sum beneath it. After the division by 65536 the two results stand
                        // at bits 0 and 32, hence the shifts by 16 and 48 below.
                        lo += uint64_t{static_cast<uint32_t>(weight[k])} *
                              ((q[k] & 0xFFu) | (uint64_t{q[k] & 0xFF0000u} << 16));
                        mid += uint64_t{static_cast<uint32_t>(weight[k])} * ((q[k] >> 8) & 0xFFu);
                    }
                    s = static_cast<uint32_t>((lo >> 16) & 0xFF) |
                        static_cast<uint32_t>((mid >> 16) & 0xFF) << 8 |
                        static_cast<uint32_t>((lo >> 48) & 0xFF) << 16;
                } else {
                    int64_t sum[3] = {0, 0, 0};
                    for (int k = 0; k < 4; ++k)
                        for (int i = 0; i < 3; ++i)
                            sum[i] += int64_t{weight[k]} * channel(q[k], c, i);
                    int32_t v3[3];
                    for (int i = 0; i < 3; ++i) v3[i] = static_cast<int32_t>(sum[i] >> 16);
                    s = compose(v3, c);
                }
                // The mask is read at the top left neighbour only, unfiltered. That neighbour can
                // be at -1 on the faded edge, so it is clamped onto the picture first.
                const int32_t mx = p.rect.left + std::clamp(iu, 0, w - 1);
                const int32_t my = p.rect.top + std::clamp(iv, 0, h - 1);
                if (combine<B>(s, d, p, mask, mx, my, c)) store<B>(out, d);
            }
        }
    }
}

}  // namespace

bool DrawPerspective(const SurfaceView& target, const SurfaceView& src, const PerspectiveMap& map,
                     const PerspectiveDraw& d) {
    if (!target.usable() || !src.usable()) return false;
    const int32_t bpp = target.format.bitsPerPixel;
    if (bpp != src.format.bitsPerPixel || (bpp != 16 && bpp != 24 && bpp != 32)) return false;
    // The picture must lie in its image, or the sampling would read past it.
    const PixelRect rect = intersectRects(d.rect, src.fullRect());
    // A rect that sticks out is refused and not clipped, since u and v count from its top left
    // corner and a moved corner would shift the whole picture.
    if (rect.empty() || rect != d.rect) return false;
    const PixelRect area = intersectRects(d.area, target.fullRect());
    // Nothing visible counts as success; false is kept for unusable arguments.
    if (area.empty()) return true;
    if (d.filter) {
        // Pixel size and filter are template arguments, so they are settled once per call and not
        // tested again for every pixel.
        if (bpp == 16) drawRows<2, true>(target, src, map, d, area);
        if (bpp == 24) drawRows<3, true>(target, src, map, d, area);
        if (bpp == 32) drawRows<4, true>(target, src, map, d, area);
    } else {
        if (bpp == 16) drawRows<2, false>(target, src, map, d, area);
        if (bpp == 24) drawRows<3, false>(target, src, map, d, area);
        if (bpp == 32) drawRows<4, false>(target, src, map, d, area);
    }
    return true;
}

}  // namespace tov
