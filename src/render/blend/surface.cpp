// Rectangles and the validity of surface and map views.
#include "render/blend/surface.h"

#include <algorithm>
#include <cstdint>

namespace tov {

// Intersects rectangles and decides whether a view's fields describe drawable memory, settling
// sizes before pointers so that a zero-sized view passes even with null memory.
PixelRect intersectRects(const PixelRect& a, const PixelRect& b) {
    const PixelRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
    // Disjoint inputs give crossed edges, replaced by zeros so that such results compare equal.
    return r.empty() ? PixelRect{} : r;
}

bool SurfaceView::usable() const {
    if (!format.drawable() || width < 0 || height < 0) return false;
    if (width == 0 || height == 0) return true;
    if (pixels == nullptr) return false;
    const int64_t bpp = format.bytesPerPixel();
    // The product is taken in 64 bits because it can exceed int32; negative pitches fail here too.
    if (pitch < int64_t{width} * bpp) return false;
    if (bpp != 3) {
        if (pitch % bpp != 0) return false;
        if (reinterpret_cast<uintptr_t>(pixels) % static_cast<uintptr_t>(bpp) != 0) return false;
    }
    return true;
}

bool MaskView::usable() const {
    if (width < 0 || height < 0) return false;
    if (width == 0 || height == 0) return true;
    return bytes != nullptr && stride >= width;
}

}  // namespace tov
