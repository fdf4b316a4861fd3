// The four perspective drawing routines of pseudo-3D sprites (plain, translucent, masked, masked
// and translucent), nearest or bilinear, at 16, 24 and 32 bits.
#pragma once

#include <cstdint>

#include "render/blend/surface.h"
#include "render/transform.h"

namespace tov {

enum class PerspectiveMode : uint32_t {
    Plain = 0,
    Translucent = 1,
    Masked = 2,
    MaskedTranslucent = 3
};

struct PerspectiveDraw {
    // Where the sprite's position lies in the target, and the target area to fill (already
    // clipped to the target by the caller, or clipped here).
    int32_t originX = 0;
    int32_t originY = 0;
    PixelRect area{0, 0, 0, 0};
    // The sprite's picture: its rect in the source image, the source key as a pixel, and the
    // image's mask (indexed in image coordinates) for the masked modes.
    PixelRect rect{0, 0, 0, 0};
    uint32_t sourceKey = 0;
    uint32_t targetKey = 0;
    const MaskView* mask = nullptr;
    PerspectiveMode mode = PerspectiveMode::Plain;
    uint32_t level = 256;
    bool filter = false;
};

// Draws src through the map into target over d.area. Both views must have the same format
// (16, 24 or 32 bits); false otherwise. Without the filter the nearest source pixel is taken
// when it lies on the picture and is not the key. With it the four pixels around the point are
// weighted by 8-bit fractions; a neighbour that is the key or off the picture counts as
// transparent and takes the destination pixel's place; nothing is written when the transparent
// weight exceeds 0xFEF9. The translucent and masked modes then combine with the destination as
// the flat routines do.
bool DrawPerspective(const SurfaceView& target, const SurfaceView& src, const PerspectiveMap& map,
                     const PerspectiveDraw& d);

}  // namespace tov
