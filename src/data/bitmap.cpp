// Bitmap pictures: parsing of bitmap files into an ImageInfo and pool-held pixel rows.
#include "data/bitmap.h"

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"

namespace tov {

namespace {
// ParseBitmapFile refuses shorter input, so the fixed offsets it reads, the last field ending at
// byte 53, lie inside the file. The palette copy starts at this offset.
constexpr size_t kHeadersSize = 14 + 40;
}

const char* bitmapErrorText(BitmapError error) {
    switch (error) {
        case BitmapError::None:
            return "no error";
        case BitmapError::TooShort:
            return "bitmap shorter than its headers";
        case BitmapError::UnsupportedDepth:
            return "bitmap depth is not 8, 16, 24 or 32 bits";
        case BitmapError::BadSize:
            return "bitmap size or palette count out of range";
        case BitmapError::RowsDoNotFit:
            return "bitmap palette or rows reach past the end";
        case BitmapError::NoMemory:
            return "out of memory";
    }
    // Reached only by a value outside the enumerators, since each of them has a case above.
    return "unknown bitmap error";
}

// Everything is built in the locals parsed and rows, and moved to the caller's objects only after
// the last check, which is how a failure leaves info and pixels untouched.
BitmapError ParseBitmapFile(const uint8_t* file, size_t length, ImageInfo& info,
                            PooledBytes& pixels) {
    if (file == nullptr || length < kHeadersSize) return BitmapError::TooShort;
    const int32_t width = getI32(file + 18);
    const int32_t height = getI32(file + 22);
    const uint16_t bits = getU16(file + 28);
    const uint32_t used = getU32(file + 46);
    const uint32_t important = getU32(file + 50);

    uint32_t paletteCount = 0;
    switch (bits) {
        case 8:
            // With used 16 and important 0 the count is 256, so 1024 palette bytes are expected
            // before the rows.
            paletteCount = used != 0 && important != 0 ? used : 256;
            break;
        case 16:
        case 32:
            paletteCount = 3;
            break;
        case 24:
            paletteCount = 0;
            break;
        default:
            return BitmapError::UnsupportedDepth;
    }
    // Rows are kept bottom-up in 16-bit fields, so top-down (negative) and huge sizes are refused;
    // an 8-bit picture has no use for more than 256 colours.
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF || paletteCount > 256) {
        return BitmapError::BadSize;
    }
    // The casts keep the values, as negative sizes were refused above. Example: 24 bits and width
    // 5 need 15 bytes, so the stride is 16 and 10 rows take 160.
    const uint32_t stride = bitmapStride(bits, static_cast<uint32_t>(width));
    const uint64_t paletteBytes = uint64_t{paletteCount} * 4;
    const uint64_t rowBytes = uint64_t{stride} * static_cast<uint32_t>(height);
    // Summed in 64 bits, because 65535 x 65535 at 32 bits passes 4 GB and would wrap in 32. Bytes
    // after the rows are allowed.
    if (kHeadersSize + paletteBytes + rowBytes > length) return BitmapError::RowsDoNotFit;

    PooledBytes rows = PooledBytes::acquire(static_cast<uint32_t>(rowBytes));
    // Compared with the full 64-bit count, so a buffer made too small by the cast above ends here,
    // before the copy could overrun it.
    if (!rows || rows.size() != rowBytes) return BitmapError::NoMemory;
    std::memcpy(rows.data(), file + kHeadersSize + paletteBytes, rowBytes);

    ImageInfo parsed;
    parsed.bitsPerPixel = bits;
    parsed.width = static_cast<uint16_t>(width);
    parsed.height = static_cast<uint16_t>(height);
    parsed.paletteCount = static_cast<int16_t>(paletteCount);
    if (paletteCount > 0) {
        // A palette of 2 entries still gets 12 bytes: 8 from the file, the last 4 zero.
        parsed.palette.assign(std::max<size_t>(paletteCount, 3) * 4, 0);
        std::memcpy(parsed.palette.data(), file + kHeadersSize, paletteBytes);
    }
    parsed.stride = stride;
    parsed.bounds = Rect{0, 0, width, height};
    parsed.blendWord = 0xFF00;
    info = std::move(parsed);
    pixels = std::move(rows);
    return BitmapError::None;
}

BitmapError CheckImageInfo(const ImageInfo& info, uint64_t available) {
    const uint32_t bits = info.bitsPerPixel;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return BitmapError::UnsupportedDepth;
    if (info.paletteCount < 0 || info.paletteCount > 256) return BitmapError::BadSize;
    // The row is measured without rounding, so a stride of 15 passes for 24 bits and width 5. A
    // stride wider than the row passes too.
    if (info.stride < uint64_t{bits} / 8 * info.width) return BitmapError::BadSize;
    if (info.pixelBytes() > available) return BitmapError::RowsDoNotFit;
    return BitmapError::None;
}

}  // namespace tov
