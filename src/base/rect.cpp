// The rectangle helpers shared by drawing and text.
#include "base/rect.h"

#include <algorithm>

namespace tov {

namespace {
// Two's-complement addition without the undefined behaviour of signed overflow.
int32_t add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Wraps like add, because unionRectAt's x - b.left can leave the int32_t range.
int32_t sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

Rect moved(const Rect& r, int32_t dx, int32_t dy) {
    return Rect{add(r.left, dx), add(r.top, dy), add(r.right, dx), add(r.bottom, dy)};
}
}  // namespace

void unionRect(Rect& a, const Rect& b) {
    if (isEmpty(b)) return;
    // An empty a is replaced rather than merged, so a zeroed accumulator does not stretch the box
    // to the origin.
    if (isEmpty(a)) {
        a = b;
        return;
    }
    a.left = std::min(a.left, b.left);
    a.top = std::min(a.top, b.top);
    a.right = std::max(a.right, b.right);
    a.bottom = std::max(a.bottom, b.bottom);
}

Rect& unionRectOffset(Rect& a, int32_t dx, int32_t dy, const Rect& b) {
    unionRect(a, moved(b, dx, dy));
    return a;
}

void unionRectAt(Rect& a, int32_t x, int32_t y, const Rect& b) {
    // The shift carries b's corner to (x, y): {10, 10, 30, 20} placed at (100, 50) moves by (90,
    // 40) to {100, 50, 120, 60}.
    unionRect(a, moved(b, sub(x, b.left), sub(y, b.top)));
}

int intersectRect(Rect& a, const Rect& b) {
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    // Without overlap a can end up inverted: {0, 0, 10, 10} with {20, 0, 30, 10} gives {20, 0, 10,
    // 10}, which isEmpty does not report, so the 0 matters.
    return a.left < a.right && a.top < a.bottom ? 1 : 0;
}

int intersectRectOffset(Rect& a, int32_t dx, int32_t dy, const Rect& b) {
    return intersectRect(a, moved(b, dx, dy));
}

void offsetRect(Rect& a, int32_t dx, int32_t dy) {
    a = moved(a, dx, dy);
}

}  // namespace tov
