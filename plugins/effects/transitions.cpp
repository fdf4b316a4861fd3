// The project's own effect module "tov_effects.tdl": cross-fade, mask wipe, directional wipes,
// blinds, mosaic and zoom.
//
// A game uses it by copying the file into its "DLL" directory and naming an effect in the Effect
// command. The first script parameter is the number of frames (0 means 30). Effects that only
// move whole pixels work at every depth; the blending ones read 24- and 32-bit pixels as bytes
// and 16-bit pixels as 5-6-5 (5-5-5 when the mask record says so).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "plugin/abi.h"

using namespace tov::abi;

namespace {

// The order is the ABI of this module: a name's index is what the host hands back.
enum Kind : uint16_t {
    kWipeRight,
    kWipeDown,
    kBlinds,
    kWipeLeft,
    kWipeUp,
    kCrossFade,
    kMaskWipe,
    kMosaic,
    kZoomIn,
    kKindCount
};
constexpr const char* kNames[] = {"WipeRight", "WipeDown", "Blinds", "WipeLeft", "WipeUp",
                                  "CrossFade", "MaskWipe", "Mosaic", "ZoomIn"};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kKindCount);
constexpr uint32_t kNameCount = kKindCount;
constexpr float kEnd = 256.0f;
constexpr int kDefaultFrames = 30;
constexpr int kDefaultBlindHeight = 16;
constexpr int kDefaultSoftEdge = 32;
constexpr int kDefaultMosaicBlock = 32;

bool needsCopy(uint16_t kind) {
    return kind == kCrossFade || kind == kMaskWipe || kind == kMosaic;
}

struct Pictures {
    uint8_t* shown;
    uint32_t shownPitch;
    const uint8_t* old;  // null for the effects that uncover over the shown picture
    uint32_t oldPitch;
    const uint8_t* fresh;
    uint32_t freshPitch;
    int width, height, bytes;
};

bool pictures(const EffectParams& p, Pictures* out) {
    if (!p.shownPixels || p.width <= 0 || p.height <= 0 ||
        (p.bitsPerPixel != 16 && p.bitsPerPixel != 24 && p.bitsPerPixel != 32))
        return false;
    *out = {static_cast<uint8_t*>(p.shownPixels),
            p.shownPitch,
            nullptr,
            0,
            nullptr,
            0,
            p.width,
            p.height,
            p.bitsPerPixel / 8};
    if (p.flags & kEffectNeedsSavedCopy) {
        out->old = static_cast<const uint8_t*>(p.secondPixels);
        out->oldPitch = p.secondPitch;
        out->fresh = static_cast<const uint8_t*>(p.thirdPixels);
        out->freshPitch = p.thirdPitch;
        return out->old && out->fresh;
    }
    if (needsCopy(p.nameIndex)) return false;  // the host did not give the copy asked for
    out->fresh = static_cast<const uint8_t*>(p.secondPixels);
    out->freshPitch = p.secondPitch;
    return out->fresh != nullptr;
}

uint8_t* shownRow(const Pictures& q, int y) {
    return q.shown + static_cast<size_t>(y) * q.shownPitch;
}
const uint8_t* freshRow(const Pictures& q, int y) {
    return q.fresh + static_cast<size_t>(y) * q.freshPitch;
}
const uint8_t* oldRow(const Pictures& q, int y) {
    return q.old + static_cast<size_t>(y) * q.oldPitch;
}

// Copies the pixels [x0, x1) of row y from the new picture into the shown one.
void copySpan(const Pictures& q, int y, int x0, int x1) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, q.width);
    if (x1 <= x0 || y < 0 || y >= q.height) return;
    std::memcpy(shownRow(q, y) + static_cast<size_t>(x0) * q.bytes,
                freshRow(q, y) + static_cast<size_t>(x0) * q.bytes,
                static_cast<size_t>(x1 - x0) * q.bytes);
}

void copyAll(const Pictures& q) {
    for (int y = 0; y < q.height; ++y) copySpan(q, y, 0, q.width);
}

// The 16-bit channel masks: red and blue together, and green.
struct Masks16 {
    uint32_t rb, g;
};

Masks16 masks16(const EffectParams& p) {
    if ((p.flags & kEffectNeedsMask) && p.mask) {
        const auto* m = static_cast<const EffectMask*>(p.mask);
        if (m->format && m->format->greenMask == 0x03E0) return {0x7C1F, 0x03E0};
    }
    return {0xF81F, 0x07E0};
}

// One pixel of old and fresh at weight a (0..256) into dst.
inline uint16_t blend16(uint16_t o, uint16_t n, uint32_t a, Masks16 m) {
    const uint32_t a5 = a >> 3, b5 = 32 - a5;
    const uint32_t rb = (((o & m.rb) * b5 + (n & m.rb) * a5) >> 5) & m.rb;
    const uint32_t g = (((o & m.g) * b5 + (n & m.g) * a5) >> 5) & m.g;
    return static_cast<uint16_t>(rb | g);
}

// A row of bytes (24 and 32 bits) at one weight: the compiler vectorises this loop.
void blendBytes(uint8_t* dst, const uint8_t* o, const uint8_t* n, size_t count, uint32_t a) {
    const uint16_t wa = static_cast<uint16_t>(a), wb = static_cast<uint16_t>(256 - a);
    for (size_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>((o[i] * wb + n[i] * wa) >> 8);
}

void blendPixel(const Pictures& q, uint8_t* d, const uint8_t* o, const uint8_t* n, uint32_t a,
                Masks16 m) {
    if (q.bytes == 2) {
        uint16_t po, pn;
        std::memcpy(&po, o, 2);
        std::memcpy(&pn, n, 2);
        const uint16_t r = blend16(po, pn, a, m);
        std::memcpy(d, &r, 2);
        return;
    }
    if (q.bytes == 4) {
        // Two channels per multiplication: each byte has 16 bits of room in its lane.
        uint32_t po, pn;
        std::memcpy(&po, o, 4);
        std::memcpy(&pn, n, 4);
        const uint32_t b = 256 - a;
        const uint32_t lo = (((po & 0x00FF00FF) * b + (pn & 0x00FF00FF) * a) >> 8) & 0x00FF00FF;
        const uint32_t hi =
            (((po >> 8) & 0x00FF00FF) * b + ((pn >> 8) & 0x00FF00FF) * a) & 0xFF00FF00;
        const uint32_t r = lo | hi;
        std::memcpy(d, &r, 4);
        return;
    }
    for (int c = 0; c < q.bytes; ++c)
        d[c] = static_cast<uint8_t>((o[c] * (256 - a) + n[c] * a) >> 8);
}

void crossFade(const EffectParams& p, const Pictures& q, float level) {
    const uint32_t a = static_cast<uint32_t>(level);
    if (a >= 256) return copyAll(q);
    const Masks16 m = masks16(p);
    for (int y = 0; y < q.height; ++y) {
        uint8_t* d = shownRow(q, y);
        const uint8_t* o = oldRow(q, y);
        const uint8_t* n = freshRow(q, y);
        if (q.bytes != 2) {
            blendBytes(d, o, n, static_cast<size_t>(q.width) * q.bytes, a);
            continue;
        }
        for (int x = 0; x < q.width; ++x) blendPixel(q, d + x * 2, o + x * 2, n + x * 2, a, m);
    }
}

// The mask wipe's weight of a grey level g at a level: pixels turn as the threshold passes their
// grey level, over a soft edge of `soft` grey levels.
uint32_t maskWeight(int g, float level, int soft) {
    const float threshold = level * (255.0f + static_cast<float>(soft)) / kEnd;
    const float w = (threshold - static_cast<float>(g)) * 256.0f / static_cast<float>(soft);
    return w <= 0 ? 0 : w >= 256 ? 256 : static_cast<uint32_t>(w);
}

void maskWipe(const EffectParams& p, const Pictures& q, float before, float level) {
    const auto* m = static_cast<const EffectMask*>(p.mask);
    if (!m || m->width < q.width || m->height < q.height ||
        m->byteSize < static_cast<uint32_t>(m->width) * static_cast<uint32_t>(m->height))
        return copyAll(q);  // nothing to wipe by: the new picture at once
    const int soft = p.param3 > 0 ? p.param3 : kDefaultSoftEdge;
    uint16_t now[256];
    bool changed[256];
    bool any = false;
    for (int g = 0; g < 256; ++g) {
        now[g] = static_cast<uint16_t>(maskWeight(g, level, soft));
        // A pixel whose weight is as it was keeps what the last step wrote (the first step has
        // written nothing yet, so every turned pixel counts).
        changed[g] = before < 0 ? now[g] != 0 : now[g] != maskWeight(g, before, soft);
        any = any || changed[g];
    }
    if (!any) return;
    // The grey levels whose weight changed form one range: runs of pixels outside it are
    // skipped a chunk at a time (a loop the vectoriser turns into a few compares).
    int lo = 0, hi = 255;
    while (!changed[lo]) ++lo;
    while (!changed[hi]) --hi;
    const uint8_t span = static_cast<uint8_t>(hi - lo);
    const uint8_t* grey = effectMaskBytes(m);
    const Masks16 masks = masks16(p);
    constexpr int kChunk = 64;
    for (int y = 0; y < q.height; ++y) {
        const uint8_t* gr = grey + static_cast<size_t>(y) * static_cast<size_t>(m->width);
        uint8_t* d = shownRow(q, y);
        const uint8_t* o = oldRow(q, y);
        const uint8_t* n = freshRow(q, y);
        for (int x = 0; x < q.width; ++x) {
            if ((x & (kChunk - 1)) == 0 && x + kChunk <= q.width) {
                uint8_t inside = 0;
                for (int i = 0; i < kChunk; ++i)
                    inside |= static_cast<uint8_t>(static_cast<uint8_t>(gr[x + i] - lo) <= span);
                if (!inside) {
                    x += kChunk - 1;
                    continue;
                }
            }
            const uint8_t g = gr[x];
            if (!changed[g]) continue;
            const size_t at = static_cast<size_t>(x) * q.bytes;
            const uint32_t a = now[g];
            if (a >= 256)
                std::memcpy(d + at, n + at, static_cast<size_t>(q.bytes));
            else
                blendPixel(q, d + at, o + at, n + at, a, masks);
        }
    }
}

// Blocks of side b, each the colour of its top-left pixel of src.
void pixelate(const Pictures& q, const uint8_t* src, uint32_t srcPitch, int b) {
    for (int y0 = 0; y0 < q.height; y0 += b) {
        const uint8_t* s = src + static_cast<size_t>(y0) * srcPitch;
        uint8_t* first = shownRow(q, y0);
        for (int x0 = 0; x0 < q.width; x0 += b) {
            const int x1 = std::min(x0 + b, q.width);
            const uint8_t* pixel = s + static_cast<size_t>(x0) * q.bytes;
            if (q.bytes == 4) {
                uint32_t word;
                std::memcpy(&word, pixel, 4);
                for (int x = x0; x < x1; ++x)
                    std::memcpy(first + static_cast<size_t>(x) * 4, &word, 4);
                continue;
            }
            for (int x = x0; x < x1; ++x)
                std::memcpy(first + static_cast<size_t>(x) * q.bytes, pixel,
                            static_cast<size_t>(q.bytes));
        }
        const int y1 = std::min(y0 + b, q.height);
        for (int y = y0 + 1; y < y1; ++y)
            std::memcpy(shownRow(q, y), first, static_cast<size_t>(q.width) * q.bytes);
    }
}

// The old picture breaks into growing blocks, then the new one comes out of shrinking blocks.
void mosaic(const EffectParams& p, const Pictures& q, float level) {
    if (level >= kEnd) return copyAll(q);
    const int largest = std::clamp<int>(p.param2 > 0 ? p.param2 : kDefaultMosaicBlock, 2, 256);
    const float half = kEnd / 2;
    const bool second = level >= half;
    const float t = second ? (kEnd - level) / half : level / half;  // 0 at both ends, 1 midway
    const int b = std::max(1, static_cast<int>(std::lround(t * static_cast<float>(largest))));
    if (second)
        pixelate(q, q.fresh, q.freshPitch, b);
    else
        pixelate(q, q.old, q.oldPitch, b);
}

// The new picture grows from the centre, scaled to the growing rectangle, over the old one.
void zoomIn(const Pictures& q, float level) {
    if (level >= kEnd) return copyAll(q);
    const int w = std::max(1, static_cast<int>(static_cast<float>(q.width) * level / kEnd));
    const int h = std::max(1, static_cast<int>(static_cast<float>(q.height) * level / kEnd));
    if (level <= 0) return;
    const int left = (q.width - w) / 2, top = (q.height - h) / 2;
    std::vector<int> columns(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        columns[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * q.width / w);
    for (int y = 0; y < h; ++y) {
        const int sy = static_cast<int>(int64_t{y} * q.height / h);
        const uint8_t* s = freshRow(q, sy);
        uint8_t* d = shownRow(q, top + y) + static_cast<size_t>(left) * q.bytes;
        if (q.bytes == 4) {
            for (int x = 0; x < w; ++x)
                std::memcpy(d + static_cast<size_t>(x) * 4,
                            s + static_cast<size_t>(columns[static_cast<size_t>(x)]) * 4, 4);
            continue;
        }
        for (int x = 0; x < w; ++x)
            std::memcpy(d + static_cast<size_t>(x) * q.bytes,
                        s + static_cast<size_t>(columns[static_cast<size_t>(x)]) * q.bytes,
                        static_cast<size_t>(q.bytes));
    }
}

// Shows the new picture as far as level (0..256) reaches; `before` is the level of the last
// step (-1 at the first).
void show(EffectParams& p, float before, float level) {
    Pictures q;
    if (!pictures(p, &q)) return;
    const int w = q.width, h = q.height;
    switch (p.nameIndex) {
        case kWipeRight:
        case kWipeLeft: {
            const int columns = static_cast<int>(static_cast<float>(w) * level / kEnd);
            for (int y = 0; y < h; ++y) {
                if (p.nameIndex == kWipeRight)
                    copySpan(q, y, 0, columns);
                else
                    copySpan(q, y, w - columns, w);
            }
            break;
        }
        case kWipeDown:
        case kWipeUp: {
            const int rows = static_cast<int>(static_cast<float>(h) * level / kEnd);
            for (int y = 0; y < rows && y < h; ++y)
                copySpan(q, p.nameIndex == kWipeDown ? y : h - 1 - y, 0, w);
            break;
        }
        case kBlinds: {
            const int blind = std::clamp<int>(p.param2 > 0 ? p.param2 : kDefaultBlindHeight, 1, h);
            const int rows = static_cast<int>(static_cast<float>(blind) * level / kEnd);
            for (int y = 0; y < h; ++y)
                if (y % blind < rows) copySpan(q, y, 0, w);
            break;
        }
        case kCrossFade:
            crossFade(p, q, level);
            break;
        case kMaskWipe:
            maskWipe(p, q, before, level);
            break;
        case kMosaic:
            mosaic(p, q, level);
            break;
        case kZoomIn:
            zoomIn(q, level);
            break;
        default:
            copyAll(q);  // an index this module never listed: end on the new picture
            break;
    }
}

float storedLevel(const EffectParams& p) {
    const float level = p.state64[0];
    return std::isfinite(level) ? std::clamp(level, 0.0f, kEnd) : 0.0f;
}

}  // namespace

TOV_PLUGIN_EXPORT const char* TOV_STDCALL GetDllName() {
    return "Effect";
}

TOV_PLUGIN_EXPORT const char* const* TOV_STDCALL GetDllNames(uint32_t* count) {
    if (count) *count = kNameCount;
    return kNames;
}

// State in the record: the current level and the step at 64 and 68; the word at 54 is 1 once
// the first step ran.
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL InitEffect(EffectParams* p) {
    if (!p) return 0;
    p->flags = needsCopy(p->nameIndex) ? kEffectNeedsSavedCopy : 0;
    if (p->nameIndex == kMaskWipe) p->flags |= kEffectNeedsMask;
    if (p->param1 <= 0) p->param1 = kDefaultFrames;
    p->state54[0] = 0;
    p->state64[0] = 0.0f;
    p->state64[1] = kEnd / static_cast<float>(p->param1);
    return 1;
}

TOV_PLUGIN_EXPORT int32_t TOV_STDCALL Effect(EffectParams* p) {
    if (!p) return 0;
    const float speed = std::isfinite(p->speed) && p->speed > 0 ? p->speed : 0.0f;
    const float before = p->state54[0] ? storedLevel(*p) : -1.0f;
    const float step = std::isfinite(p->state64[1]) && p->state64[1] > 0 ? p->state64[1] : kEnd;
    float level = (before < 0 ? 0.0f : before) + step * speed;
    if (!std::isfinite(level) || level < 0) level = 0;
    if (level > kEnd) level = kEnd;
    p->state64[0] = level;
    p->state54[0] = 1;
    show(*p, before, level);
    return level >= kEnd ? 0 : 1;
}

TOV_PLUGIN_EXPORT int32_t TOV_STDCALL EndEffect(EffectParams* p) {
    if (!p) return 0;
    const float before = p->state54[0] ? storedLevel(*p) : -1.0f;
    p->state64[0] = kEnd;
    p->state54[0] = 1;
    show(*p, before, kEnd);
    return 0;
}
