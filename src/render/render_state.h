// The sprite state of the game: the sprite tree, the name tables, the images, the screen image,
// the missing-picture colour and flag, and the hooks of the subsystems that attach to sprites.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rect.h"
#include "plugin/abi.h"
#include "render/blend/pixel_format.h"
#include "render/sprite.h"

namespace tov {

struct DrawSystemEntry;
struct DataIndex;
struct ScriptTables;
struct DecodedPicture;

// The calls into the subsystems that attach records to sprites (motions, animations, effects,
// actions, message windows, pseudo-3D transforms). Each may stay null while its subsystem is not
// there; a null hook does nothing, and a sprite can then carry nothing of that subsystem.
struct RenderHooks {
    // Steps the sprite's motion list once; false when the list is now empty (the motions code
    // removes and frees finished motions itself).
    bool (*stepMotions)(Sprite& sprite) = nullptr;
    // Stops and frees every motion of the sprite.
    void (*stopMotions)(Sprite& sprite) = nullptr;
    // Steps an attached animation one frame.
    void (*stepAnimation)(Sprite& sprite) = nullptr;
    // ANMON (on: restart from the first frame) and ANMOFF (off: a ONETIME animation goes back to
    // its first frame).
    void (*switchAnimation)(Sprite& sprite, bool on) = nullptr;
    // After a lost image was rebuilt: the animation's current frame picture again.
    void (*restoreAnimation)(Sprite& sprite) = nullptr;
    // The current animation frame's hot spot (subtracted from the sprite's origin).
    void (*animationHotSpot)(const Sprite& sprite, int32_t* x, int32_t* y) = nullptr;
    // One step of the sprite's running screen effect, and stopping it.
    void (*stepEffect)(Sprite& sprite) = nullptr;
    void (*stopEffect)(Sprite& sprite) = nullptr;
    // Evaluates the sprite's triggers with an event (0 state change, 0x8000 moved).
    void (*fireSpriteTriggers)(Sprite& sprite, uint32_t event) = nullptr;
    // Message windows: adds the changed part of the text to dirty (at the sprite offset by
    // ox, oy); draws the text; restores the window's own images (0 on failure); the text area
    // ("MSGSIZE", 0 when the sprite has none); where the next character goes (0 when none).
    void (*addTextDirty)(Sprite& sprite, Rect& dirty, int32_t ox, int32_t oy) = nullptr;
    int (*drawText)(Sprite& sprite, int32_t ox, int32_t oy, const Rect* clip) = nullptr;
    int (*restoreText)(Sprite& sprite) = nullptr;
    int (*textArea)(Sprite& sprite, Rect* out) = nullptr;
    int (*nextCharPosition)(Sprite& sprite, int32_t* x, int32_t* y) = nullptr;
    // Pseudo-3D: the projected bounding rectangle (false when the transform is flat), the
    // perspective drawing, and the depth key for ZSORT groups.
    bool (*projectedRect)(Sprite& sprite, Rect* out) = nullptr;
    int (*drawPerspective)(Sprite& sprite, int32_t x, int32_t y, const Rect& source) = nullptr;
    int32_t (*depthKey)(Sprite& sprite) = nullptr;
    // Frees what other subsystems attached (motions, extra record, actions, effect record) when
    // the sprite itself is freed.
    void (*freeAttachments)(Sprite& sprite) = nullptr;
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

    // The sprites: every record is owned here; topLevel is the drawing order of the top-level
    // list; names maps each registered name (compared byte for byte) to its record.
    std::vector<std::unique_ptr<Sprite>> sprites;
    std::vector<Sprite*> topLevel;
    std::map<std::string, Sprite*> names;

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

    RenderHooks hooks;
};

// The process-wide render state; its owner (the game state, or a test) sets and clears it.
extern RenderState* gRender;

// Makes the core's screen surface the main screen image: the record is copied (its handle names
// the module's surface) and the image is in use. Call again after the screen was re-created.
void AttachScreenSurface(RenderState& state, const abi::DrawSurface& screen);

// The pixel format of a format query's record (the bit count and the three masks).
PixelFormat PixelFormatFromRecord(const abi::PixelFormatRecord& record);

// The format an image of bitsPerPixel is drawn in: the screen's when the depth matches, else the
// host's usual format of that depth (5-6-5, B-G-R bytes, 0x00RRGGBB).
PixelFormat FormatOfDepth(const RenderState& state, int32_t bitsPerPixel);

}  // namespace tov
