// Pictures as bitmap rows: PNG and JPEG decoding, loading a picture file by name, converting rows
// into a surface's pixel format or into a grey mask, and PNG encoding of composed frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/bitmap.h"
#include "data/pooled_bytes.h"
#include "render/blend/pixel_format.h"

namespace tov {

struct RenderState;

// A picture ready for an image: an ImageInfo and its rows, bottom-up as in a bitmap file, either
// in a pool buffer (a bitmap from the data index) or owned here (a decoded PNG or JPEG).
struct DecodedPicture {
    ImageInfo info;
    PooledBytes pooled;
    std::vector<uint8_t> owned;

    const uint8_t* rows() const { return pooled ? pooled.data() : owned.data(); }
    size_t rowBytes() const { return pooled ? pooled.size() : owned.size(); }
};

enum class PictureError {
    None,
    NotAPicture,  // neither a PNG nor a JPEG signature
    Damaged,      // the decoder refused the data
    TooLarge,     // wider or higher than 65535 pixels, or more than kMaxPictureBytes of rows
    NoMemory,
};

// The largest decoded picture accepted (rows of 24-bit pixels).
inline constexpr uint64_t kMaxPictureBytes = 128ull << 20;
// What one picture may hold, in pixels, unless the configuration says otherwise: a file of a
// few bytes may declare any size, and decoding it costs several bytes for each pixel declared.
inline constexpr uint64_t kDefaultPicturePixels = 4096ull * 4096;
// What all image surfaces together may hold unless the configuration says otherwise.
inline constexpr uint64_t kDefaultImageBytes = 1024ull << 20;

// Tells the author that the picture (or an image of width x height, when name is null or
// empty; a size of 0 x 0 is not shown) was refused for the budget.
void ReportPictureBudget(const char* name, uint64_t width, uint64_t height);

const char* pictureErrorText(PictureError error);

// Decodes a PNG or JPEG file in memory into 24-bit rows (bytes blue, green, red; bottom-up;
// rows padded to 4 bytes). PNG pixels with alpha below 128 become the colour key 0x00FF00, so
// that transparent parts stay transparent when drawn. On failure out is left empty.
// A picture of more than maxPixels is TooLarge, refused before its rows are allocated.
PictureError DecodePicture(const uint8_t* bytes, size_t length, DecodedPicture& out,
                           uint64_t maxPixels = kDefaultPicturePixels);
PictureError DecodePng(const uint8_t* bytes, size_t length, DecodedPicture& out,
                       uint64_t maxPixels = kDefaultPicturePixels);
PictureError DecodeJpeg(const uint8_t* bytes, size_t length, DecodedPicture& out,
                        uint64_t maxPixels = kDefaultPicturePixels);

// True when the ImageInfo describes rows that the picture really holds (known depth, a stride
// that holds a row, the rows inside the bytes, the palette the depth needs).
bool PictureIsSound(const DecodedPicture& picture);

// Loads the picture file name: through state.loadPicture when set, else through the data index
// (kind mask 0xFF0): a bitmap with its ImageInfo, a PNG or JPEG decoded from its raw bytes. Raw
// bytes of any other kind are never taken as rows. A picture larger than the state's budget is
// refused with a message that names it. 1 with out filled, else 0.
int LoadPictureFile(RenderState& state, const char* name, DecodedPicture* out);

// Writes the picture into a surface buffer of width x height pixels in `format` with row pitch
// `pitch`, top row first; the part of the buffer outside the picture is left as it was. 8-bit
// pictures go through their palette, 16- and 32-bit pictures through their channel masks (the
// palette's first three entries; 5-5-5 and 8-8-8 when they are missing). false when the format
// or the picture is not drawable.
bool ConvertPictureRows(const DecodedPicture& picture, const PixelFormat& format, uint8_t* out,
                        int32_t pitch, int32_t width, int32_t height);

// The grey level of the picture's pixel at (x, y) counted from the top row: the average of its
// red, green and blue values scaled to 0..255. 0 outside the picture.
uint8_t PictureGreyAt(const DecodedPicture& picture, int32_t x, int32_t y);

// A colour picture as a PNG file: width x height pixels 0x00RRGGBB, top row first. Empty on
// failure.
std::vector<uint8_t> EncodePng(const uint32_t* pixels, int32_t width, int32_t height);

}  // namespace tov
