// Borrowed views of pixel memory, 8-bit maps and rectangles that the blending routines draw with.
#pragma once

#include <cstdint>

#include "render/blend/pixel_format.h"

namespace tov {

// Left, top, right, bottom; right and bottom exclusive. A rectangle with right <= left or
// bottom <= top is empty.
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    int64_t width() const { return int64_t{right} - left; }
    int64_t height() const { return int64_t{bottom} - top; }
    bool operator==(const PixelRect&) const = default;
};

// The overlap of two rectangles; empty (all zero) when they do not overlap.
PixelRect intersectRects(const PixelRect& a, const PixelRect& b);

// A locked surface: borrowed pixels, row pitch in bytes, size, format. The view never owns the
// memory. A usable view has pixels aligned to the pixel size (16/32 bits), a pitch of at least
// width * bytes per pixel (a multiple of the pixel size for 16/32 bits), and width, height >= 0;
// the routines refuse (return false, draw nothing) any other view.
struct SurfaceView {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat format;

    PixelRect fullRect() const { return {0, 0, width, height}; }
    bool usable() const;
    uint8_t* row(int32_t y) const { return pixels + static_cast<intptr_t>(y) * pitch; }
};

// A borrowed 8-bit map (a sprite mask or a glyph's coverage), `stride` bytes per row. Reads are
// limited to width x height; points outside count as 0.
struct MaskView {
    const uint8_t* bytes = nullptr;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;

    PixelRect fullRect() const { return {0, 0, width, height}; }
    bool usable() const;
    const uint8_t* row(int32_t y) const { return bytes + static_cast<intptr_t>(y) * stride; }
};

}  // namespace tov
