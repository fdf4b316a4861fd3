// Rectangles (left, top, right, bottom; right and bottom exclusive) and their helpers.
#pragma once

#include <cstdint>

namespace tov {

struct Rect {
    int32_t left, top, right, bottom;
};

// Only equality counts: an inverted rectangle is not empty for the union rules.
constexpr bool isEmpty(const Rect& r) {
    return r.left == r.right || r.top == r.bottom;
}

// b empty: a unchanged; a empty: a := b; otherwise a grows to the bounding box of both.
void unionRect(Rect& a, const Rect& b);
// unionRect with b moved by (dx, dy); returns a.
Rect& unionRectOffset(Rect& a, int32_t dx, int32_t dy, const Rect& b);
// unionRect with b moved so that its top-left corner is (x, y), its size kept.
void unionRectAt(Rect& a, int32_t x, int32_t y, const Rect& b);
// a := the overlap of a and b (max of the lefts and tops, min of the rights and bottoms);
// 1 when it has area (left < right and top < bottom), else 0 (a keeps the computed values).
int intersectRect(Rect& a, const Rect& b);
// intersectRect with b moved by (dx, dy).
int intersectRectOffset(Rect& a, int32_t dx, int32_t dy, const Rect& b);
// Moves a by (dx, dy). Coordinates wrap modulo 2^32 instead of overflowing.
void offsetRect(Rect& a, int32_t dx, int32_t dy);

}  // namespace tov
