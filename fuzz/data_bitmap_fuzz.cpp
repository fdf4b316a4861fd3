// Fuzz target: bitmap files through the parser, and archived image headers through their check.
#include <cstdint>
#include <cstdlib>

#include "base/host.h"
#include "data/bitmap.h"
#include "data/index_records.h"

// Feeds the same bytes to two separate checks: first as a whole bitmap file, then, when long
// enough, as a bare image header with its pixels behind it. Either may refuse the input; only an
// accepted result whose sizes disagree aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tov::ImageInfo info;
    tov::PooledBytes pixels;
    if (tov::ParseBitmapFile(data, size, info, pixels) == tov::BitmapError::None) {
        if (pixels.size() != info.pixelBytes() || info.pixelBytes() > size) std::abort();
        // Four bytes per colour: a count of 256 needs at least 1024 bytes.
        if (info.paletteCount > 0 && info.palette.size() < size_t(info.paletteCount) * 4) {
            std::abort();
        }
    }
    pixels.reset();
    if (size >= tov::kBitmapHeaderSize) {
        tov::ImageInfo header;
        tov::readBitmapHeader(data, header);
        const uint64_t available = size - tov::kBitmapHeaderSize;
        if (tov::CheckImageInfo(header, available) == tov::BitmapError::None &&
            header.pixelBytes() > available) {
            std::abort();
        }
    }
    tov::filePool().releaseAll();
    return 0;
}
