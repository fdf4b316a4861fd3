// The F11 screenshot as a bottom-up Windows bitmap.
#include "core/screenshot.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "base/directories.h"
#include "base/host.h"
#include "core/engine_system.h"
#include "platform/platform.h"

namespace tov {

// Copies the pixels of a locked draw surface into a bottom-up bitmap and writes it to a numbered
// file in "Bmp". takeScreenshot checks depth and size, locks the surface, copies it row by row and
// unlocks it before it builds the header and opens a file, so the surface is not held during disk
// work. The counter lives across calls and goes up with each name tried, not with each picture
// saved.
int32_t screenshotCounter = 0;

namespace {

constexpr int32_t kMaxScreenshots = 10000;

// Low byte first, as the bitmap format wants, whatever the byte order of the host: 0x1234 is
// stored as 34 12.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

std::string fileName(int32_t counter) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // When the local time is not available the zeroed fields stay, and the name becomes
    // "19000100000000_0000.bmp" for counter 0.
    if (const std::tm* t = std::localtime(&now)) local = *t;
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d_%04d.bmp", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(counter));
    return name;
}

}  // namespace

int takeScreenshot(EngineSystem& e, abi::DrawSurface& surface) {
    const DrawSystemEntry& draw = e.plugins.draw;
    const int bpp = surface.bitsPerPixel;
    if ((bpp != 16 && bpp != 24 && bpp != 32) || !draw.Control) return 0;
    const uint32_t width = surface.width > 0 ? static_cast<uint32_t>(surface.width) : 0;
    const uint32_t height = surface.height > 0 ? static_cast<uint32_t>(surface.height) : 0;
    if (width == 0 || height == 0) return 0;
    const uint32_t fileBpp = bpp == 16 ? 16 : 24;
    // Bitmap rows are padded to a multiple of four bytes: width 5 at 24 bits needs 15, and (15 +
    // 3) & ~3 gives 16. The buffer below is zero-filled, so the padding bytes are 0.
    const uint32_t rowLength = (width * (fileBpp / 8) + 3) & ~3u;
    const uint32_t imageSize = rowLength * height;
    const uint32_t tableSize = bpp == 16 ? 12 : 0;

    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[imageSize]());
    if (!pixels) return 0;
    abi::Rect32 whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // The field works both ways: the rectangle to lock goes in, and the address of the pixels is
    // read from it after the lock.
    surface.data = &whole;
    draw.Control(&surface, abi::kDrawOpLock);
    const uint8_t* first = static_cast<const uint8_t*>(surface.data);
    if (!first) {
        draw.Control(&surface, abi::kDrawOpUnlock);
        return 0;
    }
    // The file is bottom-up: its first row is the picture's last.
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* src = first + static_cast<size_t>(height - 1 - row) * surface.pitch;
        uint8_t* dst = pixels.get() + static_cast<size_t>(row) * rowLength;
        if (bpp == 32) {
            // Keeps the first three bytes of each four-byte pixel and drops the fourth.
            for (uint32_t x = 0; x < width; ++x) std::memcpy(dst + x * 3, src + x * 4, 3);
        } else {
            std::memcpy(dst, src, static_cast<size_t>(width) * (bpp / 8));
        }
    }
    draw.Control(&surface, abi::kDrawOpUnlock);
    // Leaves no pointer to the unlocked pixels in the caller's surface.
    surface.data = nullptr;
    if (screenshotCounter >= kMaxScreenshots) return 0;

    uint8_t header[54 + 12] = {};
    header[0] = 'B';
    header[1] = 'M';
    // At 640 x 480 and 32 bits a row has 1920 bytes, the image 921600 and the file 921654.
    put32(header + 2, 54 + tableSize + imageSize);
    put32(header + 10, 54 + tableSize);
    put32(header + 14, 40);
    put32(header + 18, width);
    put32(header + 22, height);
    put16(header + 26, 1);
    put16(header + 28, fileBpp);
    // Compression 3 announces the three colour masks that follow the 40-byte info header; 0 means
    // plain RGB without masks.
    put32(header + 30, bpp == 16 ? 3 : 0);
    put32(header + 34, bpp == 16 ? imageSize : 0);
    if (bpp == 16) {
        const abi::PixelFormatRecord& format = e.plugins.screenSurface;
        put32(header + 54, format.redMask);
        put32(header + 58, format.greenMask);
        put32(header + 62, format.blueMask);
    }

    selectSubdirectory("Bmp", 1);
    std::unique_ptr<platform::File> file;
    // A name that cannot be resolved or opened uses up its number and the next one is tried, so
    // the loop ends at the limit even if the directory refuses every file.
    while (!file && screenshotCounter < kMaxScreenshots) {
        const std::string name = fileName(screenshotCounter++);
        platform::Resolved where = resolveInCurrent(name.c_str(), false);
        if (where.error == platform::PathError::None)
            file = platform::File::open(where.path, platform::File::Mode::Write);
    }
    if (!file) {
        restoreBaseDirectory();
        return 0;
    }
    const size_t headerSize = 54 + tableSize;
    const bool written = file->write(header, headerSize) == headerSize &&
                         file->write(pixels.get(), imageSize) == imageSize;
    file.reset();
    restoreBaseDirectory();
    if (!written) return 0;
    host().frameTimer.timingReset = 1;
    return 1;
}

}  // namespace tov
