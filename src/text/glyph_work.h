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
    // The rows written since prepare(): [top, bottom), empty when top >= bottom. Every byte
    // outside them is zero, so that a map as high as a huge window's line is cleared and
    // blended only where a run's glyphs are.
    int32_t top = 0;
    int32_t bottom = 0;

    // Sets the size and clears the map; false when it would be too large or memory runs out (the
    // map is then left as it was).
    bool prepare(int32_t w, int32_t h);
    uint8_t* row(int32_t y) { return bytes.data() + static_cast<size_t>(y) * width; }
    // Records that rows [y0, y1) (within the map) were written.
    void wrote(int32_t y0, int32_t y1) {
        if (y0 >= y1) return;
        if (top >= bottom) {
            top = y0;
            bottom = y1;
        } else {
            if (y0 < top) top = y0;
            if (y1 > bottom) bottom = y1;
        }
    }
};

// The glyph work shared by every window: the coverage map of one run and the frame map (3
// pixels wider and higher).
struct GlyphWork {
    GreyMap coverage;
    GreyMap frame;
};

}  // namespace tov
