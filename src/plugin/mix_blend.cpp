// The built-in cross-fade "MixBlend" and its blend at 16, 24 and 32 bits per pixel.
#include "plugin/mix_blend.h"

#include <cmath>
#include <cstring>

namespace tov {

namespace {

const abi::PixelFormatRecord* gScreenFormat = nullptr;
bool gStartWithSecondRow = false;

struct Channels {
    uint32_t mask[3];
};

Channels channelsOf(int bpp, const abi::PixelFormatRecord* format) {
    if (format && format->bitCount == static_cast<uint32_t>(bpp) &&
        (format->redMask | format->greenMask | format->blueMask) != 0 && bpp != 24)
        return {{format->redMask, format->greenMask, format->blueMask}};
    if (bpp == 16) return {{0xF800, 0x07E0, 0x001F}};
    return {{0xFF0000, 0x00FF00, 0x0000FF}};
}

// A colour as a pixel value: each channel scaled to its mask's width and shifted into it. 24-bit
// pixels are the bytes blue, green, red, the same value as 0x00RRGGBB.
uint32_t keyToPixel(uint32_t rgb, int bpp, const Channels& c) {
    if (bpp == 24) return rgb & 0xFFFFFF;
    const uint32_t parts[3] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
    uint32_t pixel = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t mask = c.mask[i];
        if (!mask) continue;
        int shift = 0;
        while (!((mask >> shift) & 1u)) ++shift;
        const uint64_t maximum = mask >> shift;
        pixel |= static_cast<uint32_t>((maximum * parts[i] / 255) << shift) & mask;
    }
    return pixel;
}

uint32_t readPixel(const uint8_t* p, int bytes) {
    uint32_t v = p[0] | (static_cast<uint32_t>(p[1]) << 8);
    if (bytes >= 3) v |= static_cast<uint32_t>(p[2]) << 16;
    if (bytes == 4) v |= static_cast<uint32_t>(p[3]) << 24;
    return v;
}

void writePixel(uint8_t* p, int bytes, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    if (bytes >= 3) p[2] = static_cast<uint8_t>(v >> 16);
    if (bytes == 4) p[3] = static_cast<uint8_t>(v >> 24);
}

// Arithmetic shift of a signed product: rounds toward minus infinity.
int64_t scaleDown(int64_t product) {
    return product >> 8;
}

uint32_t mixPixel(uint32_t o, uint32_t n, int level, const Channels& c) {
    uint32_t out = 0;
    for (uint32_t mask : c.mask) {
        const int64_t oc = o & mask, nc = n & mask;
        out |= static_cast<uint32_t>(oc + scaleDown((nc - oc) * level)) & mask;
    }
    return out;
}

uint32_t fadeInPixel(uint32_t n, int level, const Channels& c) {
    uint32_t out = 0;
    for (uint32_t mask : c.mask)
        out |= static_cast<uint32_t>(scaleDown(static_cast<int64_t>(n & mask) * level)) & mask;
    return out;
}

void copyRows(uint8_t* dst, uint32_t dstPitch, const BlendPicture& src, int width, int height,
              int bytes) {
    const size_t rowBytes = static_cast<size_t>(width) * bytes;
    for (int y = 0; y < height; ++y)
        std::memmove(dst + static_cast<size_t>(y) * dstPitch,
                     src.pixels + static_cast<size_t>(y) * src.pitch, rowBytes);
}

}  // namespace

void setScreenPixelFormat(const abi::PixelFormatRecord* format) {
    gScreenFormat = format;
}
const abi::PixelFormatRecord* screenPixelFormat() {
    return gScreenFormat;
}
void resetMixBlendRowToggle() {
    gStartWithSecondRow = false;
}

void mixBlend(uint8_t* dst, uint32_t dstPitch, const BlendPicture& old, const BlendPicture& fresh,
              int width, int height, int bpp, int level, const abi::PixelFormatRecord* format) {
    if (bpp != 16 && bpp != 24 && bpp != 32) return;
    if (!dst || !old.pixels || !fresh.pixels || width <= 0 || height <= 0) return;
    const int bytes = bpp / 8;
    if (level <= 0) return copyRows(dst, dstPitch, old, width, height, bytes);
    if (level >= 256) return copyRows(dst, dstPitch, fresh, width, height, bytes);

    const Channels c = channelsOf(bpp, format);
    // 24-bit pixels are three byte channels, whatever the reported masks say.
    const Channels byteChannels = {{0xFF0000, 0x00FF00, 0x0000FF}};
    const Channels& channels = bpp == 24 ? byteChannels : c;
    const uint32_t oldKey = keyToPixel(old.key, bpp, channels);
    const uint32_t newKey = keyToPixel(fresh.key, bpp, channels);
    const int first = gStartWithSecondRow ? 1 : 0;
    gStartWithSecondRow = !gStartWithSecondRow;
    for (int y = first; y < height; y += 2) {
        uint8_t* d = dst + static_cast<size_t>(y) * dstPitch;
        const uint8_t* o = old.pixels + static_cast<size_t>(y) * old.pitch;
        const uint8_t* n = fresh.pixels + static_cast<size_t>(y) * fresh.pitch;
        for (int x = 0; x < width; ++x, d += bytes, o += bytes, n += bytes) {
            const uint32_t op = readPixel(o, bytes), np = readPixel(n, bytes);
            uint32_t out;
            if (np == newKey || np == op)
                out = op;
            else if (op == oldKey)
                out = fadeInPixel(np, level, channels);
            else
                out = mixPixel(op, np, level, channels);
            writePixel(d, bytes, out);
        }
    }
}

namespace {

// The record's own state: end level (i16 at 54), current level and step (f32 at 64 and 68).
float currentLevel(const abi::EffectParams& p) {
    const float level = p.state64[0];
    return std::isfinite(level) ? level : 0.0f;
}

void blendAt(abi::EffectParams& p, int level) {
    BlendPicture old{}, fresh{};
    if (p.flags & abi::kEffectNeedsSavedCopy) {
        old = {static_cast<const uint8_t*>(p.secondPixels), p.secondPitch, p.secondKey};
        fresh = {static_cast<const uint8_t*>(p.thirdPixels), p.thirdPitch, p.thirdKey};
    } else {
        old = {static_cast<const uint8_t*>(p.shownPixels), p.shownPitch, p.targetKey};
        fresh = {static_cast<const uint8_t*>(p.secondPixels), p.secondPitch, p.secondKey};
    }
    mixBlend(static_cast<uint8_t*>(p.shownPixels), p.shownPitch, old, fresh, p.width, p.height,
             p.bitsPerPixel, level, gScreenFormat);
}

}  // namespace

int32_t TOV_STDCALL mixBlendInitEffect(abi::EffectParams* params) {
    if (!params) return 0;
    abi::EffectParams& p = *params;
    p.flags = abi::kEffectNeedsSavedCopy;
    // A negative count would fade away from the new picture and never finish (a script waiting
    // for it would hang), so it is taken like 0.
    if (p.param1 <= 0) p.param1 = 60;
    const int frames = p.param1;
    p.state54[0] = 256;
    p.state54[1] = 0;
    p.state64[0] = 0.0f;
    p.state64[1] = frames == 1 ? 65536.0f : 256.0f / static_cast<float>(frames);
    return 1;
}

int32_t TOV_STDCALL mixBlendEffect(abi::EffectParams* params) {
    if (!params) return 0;
    abi::EffectParams& p = *params;
    const float end = p.state54[0];
    const float current = currentLevel(p);
    const float speed = std::isfinite(p.speed) && p.speed > 0 ? p.speed : 0.0f;
    const float step = std::isfinite(p.state64[1]) ? p.state64[1] : 0.0f;
    float next = step * speed + current;
    if (next > end) next = end;
    if (next < 0) next = 0;
    if (std::trunc(next) == std::trunc(current)) {
        p.state64[0] = next;
        return 1;
    }
    blendAt(p, static_cast<int>(next));
    if (next >= end) return 0;
    p.state64[0] = next;
    return 1;
}

int32_t TOV_STDCALL mixBlendEndEffect(abi::EffectParams* params) {
    if (!params) return 0;
    abi::EffectParams& p = *params;
    // Setting the current level to the end and stepping once would find no change of the whole
    // level and leave the picture half faded; the end must show the final picture, so the blend
    // runs at the end level directly.
    p.state64[0] = p.state54[0];
    blendAt(p, p.state54[0]);
    return 0;
}

}  // namespace tov
