// The sprite state of the game: the sprite tree, the name tables, the images, the screen image,
// the missing-picture colour and flag, and the ports of the subsystems that attach to sprites.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rect.h"
#include "plugin/abi.h"
#include "render/blend/pixel_format.h"
#include "render/picture.h"
#include "render/sprite.h"
#include "render/sprite_names.h"
#include "render/sprite_ports.h"
#include "render/sprite_store.h"

namespace tov {

struct DrawSystemEntry;
struct DataIndex;
struct ScriptState;
struct ScriptTables;
struct DecodedPicture;
class ActionState;

// One shown sprite of a composed frame with what its drawing depends on (see ComposeFrame).
struct DrawnSprite {
    const Sprite* sprite = nullptr;
    const SpriteImage* image = nullptr;
    const SpriteImage* target = nullptr;
    const void* mask = nullptr;
    const void* extra = nullptr;
    Rect rect{0, 0, 0, 0};
    Rect reRect{0, 0, 0, 0};
    int32_t x = 0;
    int32_t y = 0;
    uint32_t flags = 0;
    uint32_t mode = 0;
    uint32_t level = 0;
    uint32_t effectState = 0;
    uint32_t key = 0;
    uint32_t handle = 0;
    uint64_t version = 0;  // the image surface's write stamp
    size_t children = 0;
    uint8_t zsort = 0;
    // Where its drawing can reach on the screen (empty when it draws into another image).
    Rect reach{0, 0, 0, 0};

    bool operator==(const DrawnSprite& o) const {
        auto same = [](const Rect& a, const Rect& b) {
            return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
        };
        return sprite == o.sprite && image == o.image && target == o.target && mask == o.mask &&
               extra == o.extra && same(rect, o.rect) && same(reRect, o.reRect) && x == o.x &&
               y == o.y && flags == o.flags && mode == o.mode && level == o.level &&
               effectState == o.effectState && key == o.key && handle == o.handle &&
               version == o.version && children == o.children && zsort == o.zsort;
    }
};

// Loads a picture file by name into decoded rows (the data index by default; tests may set
// their own). 1 with out filled, 0 when the picture cannot be had.
using PictureLoader = int (*)(const char* name, DecodedPicture* out);

struct RenderState {
    RenderState();
    ~RenderState();
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    // The draw system every image goes through (borrowed; set before any image is made).
    const DrawSystemEntry* draw = nullptr;
    // The screen's pixel format (from the draw system's format query).
    PixelFormat screenFormat;

    // Where picture files come from (borrowed; see LoadPictureFile).
    DataIndex* dataIndex = nullptr;
    ScriptTables* tables = nullptr;
    std::string dataDirectory;
    PictureLoader loadPicture = nullptr;

    // What pictures may cost: one picture's pixels, and the bytes of every image surface made
    // here together (the sprite tree's pictures, blank images, back and work images).
    struct Budget {
        uint64_t maxPixels = kDefaultPicturePixels;
        uint64_t totalBytes = kDefaultImageBytes;
    } budget;
    uint64_t imageBytes = 0;  // of the surfaces made now

    // The sprites: every record is owned here; topLevel is the drawing order of the top-level
    // list; names maps each registered name (compared byte for byte) to its record.
    SpriteStore sprites;
    std::vector<Sprite*> topLevel;
    SpriteNames names;

    // The images made by CreateImage, by their generated names; the work-image pool; the main
    // screen image, whose surface the core creates (AttachScreenSurface).
    std::map<std::string, std::unique_ptr<SpriteImage>> images;
    std::vector<std::unique_ptr<SpriteImage>> workImages;
    SpriteImage screen;
    uint32_t imageCounter = 0;
    // The masks in use (owned here; images hold counted references).
    std::vector<std::unique_ptr<SpriteMask>> masks;

    // The placeholder colour of the last missing picture, and the flag that a picture was
    // missing (the script state's status bit is set with it).
    uint32_t missingColour = 0;
    bool missingPicture = false;

    // What the pre-frame step reads and writes: the hovered and pressed sprites, and the
    // mask-select sprite with its report variable.
    Sprite* hoveredSprite = nullptr;
    Sprite* pressedSprite = nullptr;
    Sprite* maskSelectSprite = nullptr;
    char maskSelectVariable[64] = {};

    // Modes that raised the "not implemented" box already rewrite themselves; this counts boxes.
    uint32_t invalidModeReports = 0;

    // The frame composed last: the shown sprites in drawing order as they were after it, the
    // screen surface's write stamp then, and its result. While a frame is drawn only in part,
    // screenClip is that part (screen coordinates): nothing outside it is written.
    std::vector<DrawnSprite> lastDrawn;
    uint64_t screenVersionAfter = 0;
    bool composed = false;
    int lastComposeResult = 0;
    const Rect* screenClip = nullptr;
    // Frames composed: left as they were, drawn in part, drawn whole; and the pixels of the
    // screen the frame drawn last touched.
    uint64_t framesLeft = 0;
    uint64_t framesPartial = 0;
    uint64_t framesWhole = 0;
    int64_t pixelsDrawn = 0;

    // The script state whose pointer sprite and missing-picture status the sprites keep up to
    // date (borrowed; null when sprites are used without scripts).
    ScriptState* script = nullptr;
    // The engine's draw flags, for the choice between the cursor sprite and the system pointer
    // (borrowed; null: the cursor sprite is always shown).
    const uint32_t* drawFlags = nullptr;
    SpritePorts ports;
    // The named actions and the trigger lists (never null).
    std::unique_ptr<ActionState> actions;
};

// Makes the core's screen surface the main screen image: the record is copied (its handle names
// the module's surface) and the image is in use. Call again after the screen was re-created.
void AttachScreenSurface(RenderState& state, const abi::DrawSurface& screen);

// The pixel format of a format query's record (the bit count and the three masks).
PixelFormat PixelFormatFromRecord(const abi::PixelFormatRecord& record);

// The format an image of bitsPerPixel is drawn in: the screen's when the depth matches, else the
// host's usual format of that depth (5-6-5, B-G-R bytes, 0x00RRGGBB).
PixelFormat FormatOfDepth(const RenderState& state, int32_t bitsPerPixel);

}  // namespace tov
