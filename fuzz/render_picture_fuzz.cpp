// Fuzz target of the picture decoders (PNG, JPEG) and of the conversion of decoded rows into
// surface formats and grey masks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/blend/pixel_format.h"
#include "render/picture.h"

namespace {

// A header may declare any size, and the rows are allocated and cleared before the (short) data
// runs out: a budget of a quarter of a million pixels keeps that to under a megabyte per input
// and still refuses larger pictures the way the engine's own budget does.
constexpr uint64_t kMaxPixels = 1u << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tov::DecodedPicture picture;
    if (tov::DecodePicture(data, size, picture, kMaxPixels) != tov::PictureError::None) return 0;
    if (!tov::PictureIsSound(picture)) __builtin_trap();
    // Keep the conversion small: a corner of the picture is enough to walk every row form.
    const int32_t width = picture.info.width < 64 ? picture.info.width : 64;
    const int32_t height = picture.info.height < 64 ? picture.info.height : 64;
    for (const tov::PixelFormat& format :
         {tov::PixelFormat::rgb565(), tov::PixelFormat::bgr24(), tov::PixelFormat::xrgb8888()}) {
        const int32_t pitch = (width * format.bytesPerPixel() + 3) & ~3;
        std::vector<uint8_t> rows(static_cast<size_t>(pitch) * static_cast<size_t>(height));
        tov::ConvertPictureRows(picture, format, rows.data(), pitch, width, height);
    }
    uint32_t grey = 0;
    for (int32_t y = -1; y <= height; ++y) grey += tov::PictureGreyAt(picture, width - 1, y);
    static volatile uint32_t sink;
    sink = grey;
    return 0;
}
