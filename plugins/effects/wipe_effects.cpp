// The project's own effect module "tov_effects.tdl": wipes and blinds that uncover the new picture.
//
// A game uses it by copying the file into its "DLL" directory and naming an effect in the Effect
// command. The effects only move whole pixels, so they work at every depth without knowing the
// screen's channel masks. The first script parameter is the number of frames (0 means 30).
#include <cmath>
#include <cstring>

#include "plugin/abi.h"

using namespace tov::abi;

namespace {

enum Kind : uint16_t { kWipeRight, kWipeDown, kBlinds };
constexpr const char* kNames[] = {"WipeRight", "WipeDown", "Blinds"};
constexpr uint32_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);
constexpr int kBlindHeight = 16;
constexpr float kEnd = 256.0f;

bool usable(const EffectParams& p) {
    return p.shownPixels && p.secondPixels && p.width > 0 && p.height > 0 &&
           (p.bitsPerPixel == 16 || p.bitsPerPixel == 24 || p.bitsPerPixel == 32);
}

// Copies the pixels [x0, x1) of row y from the new picture into the shown one.
void copySpan(EffectParams& p, int y, int x0, int x1) {
    if (x1 <= x0) return;
    const size_t bytes = static_cast<size_t>(p.bitsPerPixel / 8);
    auto* dst = static_cast<uint8_t*>(p.shownPixels) + static_cast<size_t>(y) * p.shownPitch;
    const auto* src =
        static_cast<const uint8_t*>(p.secondPixels) + static_cast<size_t>(y) * p.secondPitch;
    std::memcpy(dst + x0 * bytes, src + x0 * bytes, static_cast<size_t>(x1 - x0) * bytes);
}

// Shows the new picture as far as level (0..256) reaches.
void uncover(EffectParams& p, float level) {
    if (!usable(p)) return;
    const int w = p.width, h = p.height;
    switch (p.nameIndex) {
        case kWipeRight: {
            const int columns = static_cast<int>(static_cast<float>(w) * level / kEnd);
            for (int y = 0; y < h; ++y) copySpan(p, y, 0, columns);
            break;
        }
        case kWipeDown: {
            const int rows = static_cast<int>(static_cast<float>(h) * level / kEnd);
            for (int y = 0; y < rows && y < h; ++y) copySpan(p, y, 0, w);
            break;
        }
        default: {
            const int rows = static_cast<int>(kBlindHeight * level / kEnd);
            for (int y = 0; y < h; ++y)
                if (y % kBlindHeight < rows) copySpan(p, y, 0, w);
            break;
        }
    }
}

}  // namespace

TOV_PLUGIN_EXPORT const char* TOV_STDCALL GetDllName() {
    return "Effect";
}

TOV_PLUGIN_EXPORT const char* const* TOV_STDCALL GetDllNames(uint32_t* count) {
    if (count) *count = kNameCount;
    return kNames;
}

// State in the record: the current level and the step at 64 and 68.
TOV_PLUGIN_EXPORT int32_t TOV_STDCALL InitEffect(EffectParams* p) {
    if (!p) return 0;
    p->flags = 0;  // the shown picture is the old one: no saved copy, no mask
    if (p->param1 <= 0) p->param1 = 30;
    p->state64[0] = 0.0f;
    p->state64[1] = kEnd / static_cast<float>(p->param1);
    return 1;
}

TOV_PLUGIN_EXPORT int32_t TOV_STDCALL Effect(EffectParams* p) {
    if (!p) return 0;
    const float speed = std::isfinite(p->speed) && p->speed > 0 ? p->speed : 0.0f;
    float level = p->state64[0] + p->state64[1] * speed;
    if (!std::isfinite(level) || level < 0) level = 0;
    if (level > kEnd) level = kEnd;
    p->state64[0] = level;
    uncover(*p, level);
    return level >= kEnd ? 0 : 1;
}

TOV_PLUGIN_EXPORT int32_t TOV_STDCALL EndEffect(EffectParams* p) {
    if (!p) return 0;
    p->state64[0] = kEnd;
    uncover(*p, kEnd);
    return 0;
}
