// The core's entries into the sprites.
#include "render/frame_entry.h"

#include <string>

#include "render/actions.h"
#include "render/composition.h"
#include "render/motion.h"
#include "render/render_state.h"
#include "render/sprite_tree.h"
#include "script/script_state.h"

namespace tov {

// The state keeps pointers to draw, dataIndex and tables, but its own copy of the directory text,
// so the caller's string may go away after the call. Every member set here is overwritten, so a
// second call replaces the earlier values.
void SetUpRenderState(RenderState& state, const DrawSystemEntry& draw,
                      const abi::PixelFormatRecord& screenFormat, const abi::DrawSurface& screen,
                      DataIndex* dataIndex, ScriptTables* tables, std::string_view dataDirectory) {
    state.draw = &draw;
    state.screenFormat = PixelFormatFromRecord(screenFormat);
    AttachScreenSurface(state, screen);
    state.dataIndex = dataIndex;
    state.tables = tables;
    state.dataDirectory = std::string(dataDirectory);
}

// Without a script there is no pointer sprite to leave out, so null is passed on.
Sprite* HitTestPointer(RenderState& state, int32_t x, int32_t y) {
    return HitTestSelectable(state, x, y, state.script ? state.script->cursorSprite : nullptr);
}

bool SpriteHasHoverFlag(const Sprite* sprite) {
    return sprite && sprite->has(sprite_flag::Select);
}

void PlaceCursorSprite(RenderState& state, Sprite* sprite, int32_t x, int32_t y) {
    if (sprite) MoveSprite(state, sprite, sprite, x, y);
}

void ShowCursorSprite(RenderState& state, Sprite* sprite, bool visible) {
    if (!sprite) return;
    if (visible)
        ShowSprite(state, sprite);
    else
        HideSprite(state, sprite);
}

bool SpritePresentation::anySpriteBusy() {
    return AnySpriteBusy(state_);
}

void SpritePresentation::hideCursorSprite(Sprite* sprite) {
    ShowCursorSprite(state_, sprite, false);
}

void SpritePresentation::resetPresentation() {
    // A reset game starts still: no effect runs on, no motion carries over into the title.
    for (Sprite* sprite : state_.sprites) {
        // The motions are freed without reaching their end states and without their end actions,
        // so the sprite stays where it stands. StopMotions leaves the flag alone; it is cleared
        // here so that it does not outlive the list.
        state_.ports.effect->stopEffect(*sprite);
        StopMotions(*sprite);
        sprite->flags &= ~sprite_flag::MotionsRun;
    }
    ResetTriggers(state_);
    for (Sprite* sprite : state_.topLevel) MarkSpriteChanged(state_, sprite);
}

}  // namespace tov
