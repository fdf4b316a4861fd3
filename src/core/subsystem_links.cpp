// The calls that join the sprite subsystem to the frame, the display restore and the script.
#include "core/subsystem_links.h"

#include "core/engine_system.h"
#include "render/composition.h"
#include "render/sprite_commands.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "text/text_state.h"

namespace tov {

namespace {

int compose() {
    return gRender ? ComposeFrame(*gRender) : 1;
}

int restoreSprites(int recreate) {
    if (!gEngine || !gRender) return 1;
    attachScreen(*gEngine);
    return RestoreDisplay(*gRender, recreate);
}

Sprite* hitTest(int32_t x, int32_t y) {
    if (!gRender) return nullptr;
    const Sprite* cursor = gScript ? gScript->cursorSprite : nullptr;
    return HitTestSelectable(*gRender, x, y, cursor);
}

bool anySpriteBusy() {
    return gRender && AnySpriteBusy(*gRender);
}

void hideCursorSprite(Sprite* sprite) {
    if (gRender && sprite) HideSprite(*gRender, sprite);
}

void showCursorSprite(Sprite* sprite, bool visible) {
    if (!gRender || !sprite) return;
    if (visible)
        ShowSprite(*gRender, sprite);
    else
        HideSprite(*gRender, sprite);
}

// The part of the reset that the sprites own: every top-level sprite is drawn anew.
void resetPresentation() {
    if (!gRender) return;
    for (Sprite* sprite : gRender->topLevel) MarkSpriteChanged(*gRender, sprite);
}

}  // namespace

void connectSubsystems(EngineSystem& e) {
    GameState& g = e.game;
    RenderState& r = g.render;
    gRender = &r;
    r.draw = &e.plugins.draw;
    r.dataIndex = &g.dataIndex;
    r.tables = &g.tables;
    r.dataDirectory = e.config.dataDirectory.data();
    RegisterSpriteCommands(g.script.commands);
    gText = &g.text;
    RegisterTextCommands(g.script, r);

    g.hooks.compose = compose;
    g.hooks.restoreSprites = restoreSprites;
    g.hooks.hitTest = hitTest;
    g.hooks.showCursorSprite = showCursorSprite;
    g.hooks.messageFontFlags = MessageFontFlags;
    g.hooks.setMessageFontFlags = SetMessageFontFlags;
    g.hooks.messageModeEnded = MessageModeEnded;
    ScriptHooks& s = g.script.hooks;
    s.anySpriteBusy = anySpriteBusy;
    s.hideCursorSprite = hideCursorSprite;
    s.resetPresentation = resetPresentation;
}

void attachScreen(EngineSystem& e) {
    RenderState& r = e.game.render;
    r.screenFormat = PixelFormatFromRecord(e.plugins.screenSurface);
    AttachScreenSurface(r, e.game.screen);
}

void releaseSubsystems(EngineSystem& e) {
    RenderState& r = e.game.render;
    DeleteAllSprites(r);
    ReleaseWorkImages(r);
}

}  // namespace tov
