// The pixel formats the software blending draws in: 16 and 32 bits by channel masks, 24 as bytes.
#pragma once

#include <cstdint>

namespace tov {

// One colour channel of a 16- or 32-bit format: value = (pixel >> shift) & maximum.
struct PixelChannel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t maximum = 0;
};

// A pixel format as the draw module reports it. For 16 and 32 bits the three masks say where the
// channels lie; bits outside them are unused (blended pixels get 0 there). 24-bit pixels are the
// bytes blue, green, red and the masks are not used.
struct PixelFormat {
    int32_t bitsPerPixel = 32;
    uint32_t redMask = 0x00FF0000;
    uint32_t greenMask = 0x0000FF00;
    uint32_t blueMask = 0x000000FF;

    static constexpr PixelFormat rgb565() { return {16, 0xF800, 0x07E0, 0x001F}; }
    static constexpr PixelFormat rgb555() { return {16, 0x7C00, 0x03E0, 0x001F}; }
    static constexpr PixelFormat bgr24() { return {24, 0x00FF0000, 0x0000FF00, 0x000000FF}; }
    static constexpr PixelFormat xrgb8888() { return {32, 0x00FF0000, 0x0000FF00, 0x000000FF}; }

    // True for the formats the software routines draw: 24 bits, or 16/32 bits whose masks are
    // non-zero, contiguous, at most 10 bits wide each, inside the pixel and not overlapping.
    bool drawable() const;
    int32_t bytesPerPixel() const { return bitsPerPixel / 8; }
    // Channel 0 red, 1 green, 2 blue (meaningful for drawable 16/32-bit formats).
    PixelChannel channel(int index) const;
    // Bits of the pixel that belong to a channel (0xFFFFFF for 24 bits).
    uint32_t channelBits() const;

    // A colour 0x00RRGGBB as a pixel: each channel c becomes maximum * c / 255 shifted into its
    // mask. 24 bits: the colour itself (its bytes in memory order are blue, green, red). Colour
    // keys are converted with this too.
    uint32_t convertColour(uint32_t colour) const;
    // The coverage blend's conversion: (c * mask) / 255 kept inside the mask.
    uint32_t convertCoverageColour(uint32_t colour) const;
    // The inverse of convertColour for display and tests: each channel scaled back to 0..255
    // (rounded to nearest).
    uint32_t pixelToColour(uint32_t pixel) const;

    bool operator==(const PixelFormat& other) const;
};

}  // namespace tov
