// The grey maps that glyph runs are assembled in, shared by the windows of a text state.
#pragma once

#include <cstdint>
#include <vector>

namespace tov {

// An 8-bit grey map reused from run to run; grows only (capacity), never shrinks.
struct GreyMap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;  // at least width x height

    // Sets the size and clears the map; false when memory runs out (the map is then empty).
    bool prepare(int32_t w, int32_t h);
    uint8_t* row(int32_t y) { return bytes.data() + static_cast<size_t>(y) * width; }
};

// The glyph work shared by every window: the coverage map of one run and the frame map (3
// pixels wider and higher).
struct GlyphWork {
    GreyMap coverage;
    GreyMap frame;
};

}  // namespace tov
