// The sprite records: Sprite, SpriteImage, SpriteMask, their flag bits and the drawing modes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rect.h"
#include "plugin/abi.h"

namespace tov {

// SpriteFlags (Sprite::flags).
namespace sprite_flag {
inline constexpr uint32_t ShownMirror = 0x1;
inline constexpr uint32_t DrawMe = 0x2;
inline constexpr uint32_t Clip = 0x4;
inline constexpr uint32_t EffectOnly = 0x8;
inline constexpr uint32_t Select = 0x10;
inline constexpr uint32_t Group = 0x20;
inline constexpr uint32_t Back = 0x40;
inline constexpr uint32_t EffectReady = 0x80;
inline constexpr uint32_t Busy = 0xF00;
inline constexpr uint32_t ColourOver = 0x1000;
inline constexpr uint32_t ColourLight = 0x2000;
inline constexpr uint32_t ColourScale = 0x3000;
inline constexpr uint32_t ColourBits = 0xF000;
inline constexpr uint32_t Changed = 0x10000;
inline constexpr uint32_t HidePending = 0x20000;
inline constexpr uint32_t Moved = 0x40000;
inline constexpr uint32_t Tile = 0x100000;
inline constexpr uint32_t ClearMe = 0x200000;
inline constexpr uint32_t MotionsRun = 0x800000;
inline constexpr uint32_t AnimationAttached = 0x1000000;
inline constexpr uint32_t AnimationRuns = 0x2000000;
inline constexpr uint32_t MessageWindow = 0x4000000;
inline constexpr uint32_t TextSprite = 0x8000000;
inline constexpr uint32_t LayerMiddleFront = 0x10000000;
inline constexpr uint32_t LayerMiddleBack = 0x20000000;
inline constexpr uint32_t LayerBack = 0x40000000;
inline constexpr uint32_t LayerBits = 0x70000000;
inline constexpr uint32_t PooledBackImage = 0x80000000;
}  // namespace sprite_flag

// DrawMode values (Sprite::mode).
namespace draw_mode {
inline constexpr uint32_t Copy = 0;
inline constexpr uint32_t Translucent = 1;
inline constexpr uint32_t Mask = 2;
inline constexpr uint32_t MaskTranslucent = 3;
inline constexpr uint32_t Fill = 4;
inline constexpr uint32_t TranslucentFill = 5;
inline constexpr uint32_t Stretch = 8;
inline constexpr uint32_t ColourScale = 0x10;
inline constexpr uint32_t ColourScaleTranslucent = 0x11;
inline constexpr uint32_t ColourOver = 0x20;
inline constexpr uint32_t ColourLight = 0x40;
inline constexpr uint32_t ColourBits = 0x70;
inline constexpr uint32_t RotateSharp = 0x100;
inline constexpr uint32_t RotateSmooth = 0x101;
inline constexpr uint32_t HideOnDraw = 0x200;
inline constexpr uint32_t Nothing = 0x400;
inline constexpr uint32_t NoPicture = 0x800;
inline constexpr uint32_t PseudoThreeD = 0x1000;
}  // namespace draw_mode

// An 8-bit grey map attached to an image, shared by reference count. bytes holds width x height
// bytes, top row first (capacity may be larger when a mask was reused for a smaller one).
struct SpriteMask {
    int16_t width = 0;
    int16_t height = 0;
    int16_t kind = 0;  // 0x1002 converted from a picture, 2 a raw grey map
    int16_t refCount = 0;
    uint32_t byteSize = 0;  // capacity of bytes
    std::unique_ptr<uint8_t[]> bytes;
    // The picture file the whole mask was made from ("" when none): what a saved game names.
    char sourceName[64] = {};

    uint8_t at(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return bytes[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// SpriteImage::state.
inline constexpr uint16_t kImageInUse = 1;
inline constexpr uint16_t kImageLost = 3;
// SpriteImage::imageFlags.
inline constexpr uint16_t kImageDrawMeSource = 0x1;
inline constexpr uint16_t kImageFilled = 0x2;

// One image wrapping one draw-module surface, shared by the sprites that draw from or into it.
// Images are owned by the RenderState that made them (its image table or its work-image pool);
// sprites hold counted references (ReleaseImage drops one).
struct SpriteImage {
    char name[64] = {};
    uint16_t state = 0;
    uint16_t imageFlags = 0;
    uint32_t refCount = 0;
    // The fill colour when kImageFilled is set.
    uint32_t source = 0;
    // The picture file the contents came from ("" when none): reloaded after a lost surface.
    char sourceName[64] = {};
    abi::DrawSurface surface{};
    SpriteMask* mask = nullptr;  // one counted reference, or null
    uint64_t surfaceBytes = 0;   // what the surface counts against the state's budget
    // Whether a pixel equals keyScanned's colour key, as found when the surface's write stamp
    // was keyScanVersion (0: never looked).
    uint64_t keyScanVersion = 0;
    uint32_t keyScanned = 0;
    bool keyFound = true;

    int32_t width() const { return surface.width; }
    int32_t height() const { return surface.height; }
    Rect fullRect() const { return {0, 0, surface.width, surface.height}; }
};

// Sums of positions wrap modulo 2^32, as the rectangle helpers do, instead of overflowing.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t clampedSpan(int32_t from, int32_t to) {
    const int64_t span = int64_t{to} - from;
    return span > INT32_MAX ? INT32_MAX : span < INT32_MIN ? INT32_MIN : static_cast<int32_t>(span);
}

// One sprite. Records are allocated by the RenderState's SpriteStore and never move; parent and
// children pointers borrow records of the same state. The opaque pointers (motions, extra, actions,
// effect) belong to the subsystems that attach them and are freed through their ports.
struct Sprite {
    char name[64] = {};
    uint8_t shown = 0;
    uint8_t spare[2] = {};
    uint8_t zsort = 0;
    uint32_t flags = 0;
    int32_t x = 0;
    int32_t y = 0;
    Rect rect{0, 0, 0, 0};
    Rect oldRect{0, 0, 0, 0};
    Rect childDirty{0, 0, 0, 0};
    uint32_t mode = 0;
    uint32_t level = 0;
    // Stretch destination / tile rectangle; the colour modes use right as the colour and bottom
    // as the colour level, the rotation modes left as the angle and top as the covered square.
    Rect reRect{0, 0, 0, 0};
    void* effectPlugin = nullptr;
    void* effect = nullptr;
    uint32_t effectState = 0;
    Sprite* parent = nullptr;
    std::vector<Sprite*> children;
    SpriteImage* savedImage = nullptr;
    SpriteImage* backImage = nullptr;
    SpriteImage* target = nullptr;
    SpriteImage* image = nullptr;
    void* motions = nullptr;
    void* extra = nullptr;
    void* actions = nullptr;
    // The store's own links: the records in the order they were made (see SpriteStore).
    Sprite* storePrev = nullptr;
    Sprite* storeNext = nullptr;

    uint32_t colour() const { return static_cast<uint32_t>(reRect.right); }
    uint32_t colourLevel() const { return static_cast<uint32_t>(reRect.bottom); }
    void setColour(uint32_t c) { reRect.right = static_cast<int32_t>(c); }
    void setColourLevel(uint32_t l) { reRect.bottom = static_cast<int32_t>(l); }
    // The size of rect, limited to the int32 range (scripts may give any corners).
    int32_t width() const { return clampedSpan(rect.left, rect.right); }
    int32_t height() const { return clampedSpan(rect.top, rect.bottom); }
    bool isGroup() const { return (flags & sprite_flag::Group) != 0; }
    bool has(uint32_t flag) const { return (flags & flag) != 0; }
};

}  // namespace tov
