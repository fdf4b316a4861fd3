// The sprite tree: creating, re-creating, placing, showing, moving and hit-testing sprites.
#pragma once

#include <cstdint>

#include "base/rect.h"
#include "render/render_state.h"
#include "render/sprite.h"

namespace tov {

// Load options (the eighth argument of SetSprite; FILE | SPRITE when absent).
namespace load_option {
inline constexpr uint32_t New = 0x1;
inline constexpr uint32_t Sprite = 0x2;
inline constexpr uint32_t File = 0x4;
inline constexpr uint32_t NoPicture = 0x8;  // NOTEREA
inline constexpr uint32_t Colour = 0x10;    // COLOR
inline constexpr uint32_t ClearNull = 0x100;
inline constexpr uint32_t ClearBlack = 0x200;
inline constexpr uint32_t Mask = 0x1000;
inline constexpr uint32_t Translucent = 0x2000;  // TRANCE
inline constexpr uint32_t Must = 0x1000000;
inline constexpr uint32_t Default = File | Sprite;
}  // namespace load_option

// The sprite registered under exactly this name (bytes compared as they are), or null.
Sprite* FindSprite(const RenderState& state, const char* name);

// Creates the sprite, or re-creates the one of that name (keeping its record, children and
// actions). parentName empty or "Main" puts it at the top level, drawn into the screen image;
// any other parent must exist and must not be the sprite or one of its descendants. source and
// rect as the load options say (rect null: none given). A re-creation that fails leaves the old
// sprite where and as it was. Null on failure.
Sprite* CreateSprite(RenderState& state, const char* name, const char* parentName,
                     uint32_t layerOptions, int32_t x, int32_t y, const char* source,
                     const Rect* rect, uint32_t spriteOptions, uint32_t loadOptions);
Sprite* CreateGroupSprite(RenderState& state, const char* name, const char* parentName,
                          uint32_t layerOptions, int32_t x, int32_t y);

// Gives an existing sprite with an image a new picture: another sprite's image (SPRITE) or a
// file (FILE; a missing file fills the image with the missing-picture colour and still
// succeeds). 0 when the sprite does not exist, has no image, or neither source applies.
int ReloadSprite(RenderState& state, const char* name, const char* source, uint32_t loadOptions);

// Places the sprite in its parent's child list (the top-level list for null) by the layer bits
// of layerOptions; 1, or 0 with fatalError 1 when the list cannot grow.
int InsertSprite(RenderState& state, Sprite* parent, Sprite* sprite, uint32_t layerOptions);
// Takes the sprite out of the list that holds it (nothing when none does).
void UnlinkSprite(RenderState& state, Sprite* sprite);

// The recursive state setter (bit 1: shown; 0x20000: hide pending; any other bit: set for value
// 1, cleared otherwise).
void SetSpriteState(RenderState& state, Sprite* sprite, uint32_t bit, uint32_t value);
void ShowSprite(RenderState& state, Sprite* sprite);
void HideSprite(RenderState& state, Sprite* sprite);
// Marks the sprite and its descendants changed.
void MarkSpriteChanged(RenderState& state, Sprite* sprite);

// Moves the sprite: with itself as reference (x, y) is the new relative position; with another
// sprite, the sprite's absolute position becomes the reference's plus (x, y).
void MoveSprite(RenderState& state, Sprite* sprite, const Sprite* reference, int32_t x, int32_t y);
void SetSpriteRect(RenderState& state, Sprite* sprite, const Rect& rect);

// The absolute position: x, y summed over the sprite and its ancestors, less the animation's hot
// spot for a sprite with an animation attached.
void SpriteOrigin(const RenderState& state, const Sprite* sprite, int32_t* x, int32_t* y);
bool IsSpriteVisible(const Sprite* sprite);
bool AnySpriteBusy(const RenderState& state);
// The area a shown sprite covers, in its parent's coordinates (empty for a hidden one).
Rect CoveredArea(RenderState& state, Sprite* sprite);

// The pointer queries: the topmost shown selectable sprite under (x, y), never `cursor`; the
// topmost shown sprite whose picture is not transparent under (x, y) (cursor skipped at the top
// level). Null when none.
Sprite* HitTestSelectable(const RenderState& state, int32_t x, int32_t y, const Sprite* cursor);
Sprite* HitTestOpaque(RenderState& state, int32_t x, int32_t y, const Sprite* cursor);
// The mask byte of the sprite's image under the absolute point, 0 without a mask or outside
// the sprite's rect.
uint8_t MaskLevelAt(const RenderState& state, const Sprite* sprite, int32_t x, int32_t y);

// Frees the sprite with its subtree and everything attached to it; it leaves its list and the
// name table. DeleteAllSprites frees every sprite (a reset of the game state).
void DeleteSpriteTree(RenderState& state, Sprite* sprite);
void DeleteAllSprites(RenderState& state);

// Draws a fresh missing-picture colour (every channel 128..255) from the engine's generator,
// re-seeded from the clock, and sets the missing-picture flag (and the script status bit).
uint32_t MissingPictureColour(RenderState& state);

}  // namespace tov
