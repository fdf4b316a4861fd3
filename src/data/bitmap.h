// Bitmap pictures: the ImageInfo that travels with loaded pixel rows, and the bitmap file parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rect.h"
#include "data/pooled_bytes.h"

namespace tov {

// The description of a picture's pixel rows (rows bottom-up, as in the bitmap file).
struct ImageInfo {
    uint16_t bitsPerPixel = 0;  // 8, 16, 24 or 32
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t paletteCount = 0;  // 4-byte palette entries (colour masks for 16 and 32 bits)
    // max(paletteCount, 3) entries of 4 bytes when paletteCount > 0, else empty.
    std::vector<uint8_t> palette;
    uint32_t stride = 0;  // bytes per row: bitsPerPixel / 8 * width rounded up to 4
    Rect bounds{0, 0, 0, 0};
    uint32_t blendWord = 0;  // 0xFF00 for a bitmap read from disk

    // Bytes of the pixel rows: stride * height.
    uint64_t pixelBytes() const { return uint64_t{stride} * height; }
};

// Bytes per row for a depth and width, rounded up to a multiple of 4.
inline uint32_t bitmapStride(uint32_t bitsPerPixel, uint32_t width) {
    return static_cast<uint32_t>((uint64_t{bitsPerPixel} / 8 * width + 3) & ~uint64_t{3});
}

enum class BitmapError {
    None,
    TooShort,          // smaller than the 14 + 40 bytes of the two headers
    UnsupportedDepth,  // a bit count other than 8, 16, 24 or 32
    BadSize,           // width or height negative or above 65535, or too many palette entries
    RowsDoNotFit,      // the palette or the rows reach past the end of the file
    NoMemory,
};

// A short English text for a BitmapError (tools and test messages).
const char* bitmapErrorText(BitmapError error);

// Parses a bitmap file with a 14-byte file header and a 40-byte information header: the depth
// decides the palette (8 bits: the used-colour count when both colour counts are non-zero, else
// 256; 16 and 32 bits: the 3 colour masks; 24 bits: none), which is read from byte 54; the rows
// follow it (the pixel-offset field is not used). On success info is filled (blendWord 0xFF00)
// and pixels receives a new pool buffer of stride * height bytes. On failure info and pixels are
// left as they were.
BitmapError ParseBitmapFile(const uint8_t* file, size_t length, ImageInfo& info,
                            PooledBytes& pixels);

// The checks an ImageInfo from outside (an archive's header block, a stored index) must pass
// before its rows are used: a known depth, a stride that holds a row, and rows that fit in
// available bytes. None when it is sound.
BitmapError CheckImageInfo(const ImageInfo& info, uint64_t available);

}  // namespace tov
