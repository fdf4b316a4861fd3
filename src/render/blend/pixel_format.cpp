// Pixel formats: validity, channels and the colour conversions of the blending routines.
#include "render/blend/pixel_format.h"

#include <bit>

namespace tov {

namespace {

// Checks channel masks and converts colours between 0x00RRGGBB and pixels. For 16 and 32 bits the
// shift and maximum are derived from the masks through channel(), while 24-bit formats return
// early with fixed positions.
bool contiguous(uint32_t mask) {
    const uint32_t low = mask >> std::countr_zero(mask);
    // An unbroken run shifted down is all ones, so adding one shares no bit with it: 0x3F & 0x40
    // is 0, but 0x5 & 0x6 leaves 4.
    return (low & (low + 1)) == 0;
}

uint32_t maskForDepth(int32_t bits) {
    // Shifting a 32-bit one by 32 is undefined, hence the separate case.
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

}  // namespace

bool PixelFormat::drawable() const {
    if (bitsPerPixel == 24) return true;
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
    const uint32_t masks[3] = {redMask, greenMask, blueMask};
    uint32_t seen = 0;
    for (uint32_t m : masks) {
        // Zero must be tested first, because contiguous() would shift a zero mask by 32.
        if (m == 0 || !contiguous(m) || std::popcount(m) > 10) return false;
        if ((m & ~maskForDepth(bitsPerPixel)) != 0 || (m & seen) != 0) return false;
        seen |= m;
    }
    return true;
}

PixelChannel PixelFormat::channel(int index) const {
    if (bitsPerPixel == 24) {
        const uint32_t shift = index == 0 ? 16 : index == 1 ? 8 : 0;
        return {0xFFu << shift, shift, 0xFF};
    }
    const uint32_t mask = index == 0 ? redMask : index == 1 ? greenMask : blueMask;
    if (mask == 0) return {};
    const uint32_t shift = static_cast<uint32_t>(std::countr_zero(mask));
    return {mask, shift, mask >> shift};
}

uint32_t PixelFormat::channelBits() const {
    if (bitsPerPixel == 24) return 0xFFFFFF;
    return redMask | greenMask | blueMask;
}

uint32_t PixelFormat::convertColour(uint32_t colour) const {
    if (bitsPerPixel == 24) return colour & 0xFFFFFF;
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        const PixelChannel ch = channel(c);
        const uint32_t value = (colour >> (16 - 8 * c)) & 0xFF;
        // Truncates: red 0x80 in 565 gives 31 * 128 / 255 = 15, placed as 0x7800.
        pixel |= ((ch.maximum * value / 255) << ch.shift) & ch.mask;
    }
    return pixel;
}

uint32_t PixelFormat::convertCoverageColour(uint32_t colour) const {
    if (bitsPerPixel == 24) return colour & 0xFFFFFF;
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        const PixelChannel ch = channel(c);
        const uint64_t value = (colour >> (16 - 8 * c)) & 0xFF;
        // Scales the mask in place, so 255 * 0xFF0000 needs 64 bits; the final mask drops the
        // fraction that falls below the channel.
        pixel |= static_cast<uint32_t>(value * ch.mask / 255) & ch.mask;
    }
    return pixel;
}

uint32_t PixelFormat::pixelToColour(uint32_t pixel) const {
    if (bitsPerPixel == 24) return pixel & 0xFFFFFF;
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        const PixelChannel ch = channel(c);
        // An empty channel would divide by zero below; it stays 0 in the colour.
        if (ch.maximum == 0) continue;
        const uint32_t value = (pixel & ch.mask) >> ch.shift;
        // Adding half the maximum rounds to nearest: 15 of 31 gives 3840 / 31 = 123.
        colour |= ((value * 255 + ch.maximum / 2) / ch.maximum) << (16 - 8 * c);
    }
    return colour;
}

bool PixelFormat::operator==(const PixelFormat& other) const {
    if (bitsPerPixel != other.bitsPerPixel) return false;
    // Masks are ignored here, so 24-bit formats with different masks compare equal.
    if (bitsPerPixel == 24) return true;
    return redMask == other.redMask && greenMask == other.greenMask && blueMask == other.blueMask;
}

}  // namespace tov
