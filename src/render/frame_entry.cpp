// The core's entries into the sprites, on the process-wide render state.
#include "render/frame_entry.h"

#include <string>

#include "render/composition.h"
#include "render/render_state.h"
#include "render/sprite_tree.h"
#include "script/script_state.h"

namespace tov {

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

int ComposeCurrentFrame() {
    return gRender ? ComposeFrame(*gRender) : 0;
}

int RestoreCurrentSprites(int recreate) {
    return gRender ? RestoreDisplay(*gRender, recreate) : 0;
}

Sprite* HitTestPointer(int32_t x, int32_t y) {
    if (!gRender) return nullptr;
    return HitTestSelectable(*gRender, x, y, gScript ? gScript->cursorSprite : nullptr);
}

bool SpriteHasHoverFlag(Sprite* sprite) {
    return sprite && sprite->has(sprite_flag::Select);
}

void PlaceCursorSprite(Sprite* sprite, int32_t x, int32_t y) {
    if (gRender && sprite) MoveSprite(*gRender, sprite, sprite, x, y);
}

void ShowCursorSprite(Sprite* sprite, bool visible) {
    if (!gRender || !sprite) return;
    if (visible)
        ShowSprite(*gRender, sprite);
    else
        HideSprite(*gRender, sprite);
}

bool AnyCurrentSpriteBusy() {
    return gRender && AnySpriteBusy(*gRender);
}

void HideCursorSprite(Sprite* sprite) {
    ShowCursorSprite(sprite, false);
}

}  // namespace tov
