// The calls through which the core joins the sprites to the frame: setting the state up, the
// composition and restore entries, and the pointer-sprite and hit-test hooks, all on gRender.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin/abi.h"

namespace tov {

struct DataIndex;
struct DrawSystemEntry;
struct RenderState;
struct ScriptTables;
struct Sprite;

// Points the state at the draw system, the screen's pixel format and surface (after the screen
// surface set-up) and the data index its pictures come from (all borrowed, to outlive state).
// Call again after the screen was re-created (a display change).
void SetUpRenderState(RenderState& state, const DrawSystemEntry& draw,
                      const abi::PixelFormatRecord& screenFormat, const abi::DrawSurface& screen,
                      DataIndex* dataIndex, ScriptTables* tables, std::string_view dataDirectory);

// The entries below work on gRender and do nothing (or answer 0, null, false) while it is null.
// ComposeFrame; RestoreDisplay (after the screen surface was set up again).
int ComposeCurrentFrame();
int RestoreCurrentSprites(int recreate);
// The pre-frame step's hooks: the topmost selectable sprite under a point (never the cursor
// sprite of gScript); whether a sprite reacts to hovering; the pointer sprite moved to a
// position, shown or hidden.
Sprite* HitTestPointer(int32_t x, int32_t y);
bool SpriteHasHoverFlag(Sprite* sprite);
void PlaceCursorSprite(Sprite* sprite, int32_t x, int32_t y);
void ShowCursorSprite(Sprite* sprite, bool visible);
// The script state's hooks: a sprite busy with an effect; hiding the pointer sprite at a reset.
bool AnyCurrentSpriteBusy();
void HideCursorSprite(Sprite* sprite);

}  // namespace tov
