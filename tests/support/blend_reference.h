// Test surfaces and a plain per-pixel reference of every blending routine, straight from the
// formulas, for comparing the optimised kernels against.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "render/blend/surface.h"

namespace tov::test {

// An owned image with a SurfaceView over it; rows may carry padding bytes after the pixels.
struct TestSurface {
    std::vector<uint32_t> storage;  // uint32_t keeps 16/32-bit pixels aligned
    SurfaceView view;

    TestSurface(int32_t width, int32_t height, const PixelFormat& format, int32_t padding = 4);
    TestSurface(const TestSurface& other);
    TestSurface& operator=(const TestSurface&) = delete;

    uint32_t get(int32_t x, int32_t y) const;
    void set(int32_t x, int32_t y, uint32_t pixel);
    void fill(uint32_t pixel);
    // Every byte of the storage (pixels and padding) equal.
    bool sameBytes(const TestSurface& other) const;
};

// An owned 8-bit map with a MaskView over it.
struct TestMask {
    std::vector<uint8_t> bytes;
    MaskView view;

    TestMask(int32_t width, int32_t height, int32_t padding = 3);
    uint8_t& at(int32_t x, int32_t y) { return bytes[static_cast<size_t>(y) * view.stride + x]; }
};

// Random pixels: about one in `keyOneIn` equals `keyPixel`, the rest random bits of the pixel.
void fillRandom(TestSurface& s, std::mt19937& rng, uint32_t keyPixel, int keyOneIn);
// Random bytes with 0 and 255 made frequent.
void fillRandom(TestMask& m, std::mt19937& rng);

namespace ref {

// The formula's conversion of a 0x00RRGGBB colour: (maximum * c / 255) shifted into the mask.
uint32_t toPixel(const PixelFormat& f, uint32_t colour);
// The coverage conversion: (c * mask) / 255 kept inside the mask.
uint32_t toCoveragePixel(const PixelFormat& f, uint32_t colour);

// Each routine below draws the whole source rectangle at (x, y); the caller keeps both inside
// their images. Levels are the in-between values (1..255) except where noted.
void keyedCopy(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
               uint32_t key);
void translucent(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
                 uint32_t key, uint32_t targetKey, uint32_t level);
void maskBlend(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
               const TestMask& m, uint32_t key);
void maskTranslucent(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
                     const TestMask& m, uint32_t key, uint32_t level);
void colourScale(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
                 uint32_t key, uint32_t colour, uint32_t level);
void fill(TestSurface& t, PixelRect r, uint32_t colour);
void translucentFill(TestSurface& t, PixelRect r, uint32_t colour, uint32_t level);
void coverage(TestSurface& t, int32_t x, int32_t y, const TestMask& a, PixelRect r,
              uint32_t colour);
// Every target pixel is mapped back independently (no spans, no stepping).
void rotate(TestSurface& t, int32_t x, int32_t y, const TestSurface& s, PixelRect r,
            int32_t degrees, uint32_t key, const TestMask* mask, bool smooth);
// Area weights per axis scaled to 4096 (cumulative shares rounded), rows summed to 1/256 and
// the total rounded.
void stretch(TestSurface& t, PixelRect dest, const TestSurface& s, PixelRect src);

}  // namespace ref
}  // namespace tov::test
