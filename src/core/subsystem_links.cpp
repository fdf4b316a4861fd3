// The calls that join the sprite subsystem to the frame, the display restore and the script.
#include "core/subsystem_links.h"

#include "core/engine_system.h"
#include "render/composition.h"
#include "render/frame_entry.h"
#include "render/sprite_commands.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "text/text_state.h"

namespace tov {

namespace {

// Joins the sprite and text subsystems to the engine through global pointers and tables of hooks.
// connectSubsystems sets the pointers and fills the tables; attachScreen then hands the screen
// surface to the render state. After a display restore, the hook here attaches the screen again
// before the sprites are restored, so that they meet the current surface, and it reports 1 when
// there is no engine. releaseSubsystems takes down the sprites and the work images.
int restoreSprites(int recreate) {
    if (!gEngine) return 1;
    attachScreen(*gEngine);
    return RestoreCurrentSprites(recreate);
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
    // The global points into the engine's own game state, so the engine must outlive every hook
    // that uses it; resetPresentation, for one, takes no argument and finds the sprites through
    // it.
    gRender = &r;
    r.draw = &e.plugins.draw;
    RegisterSpriteCommands(g.script.commands);
    gText = &g.text;
    RegisterTextCommands(g.script, r);

    g.hooks.compose = ComposeCurrentFrame;
    g.hooks.restoreSprites = restoreSprites;
    g.hooks.hitTest = HitTestPointer;
    g.hooks.hasHoverFlag = SpriteHasHoverFlag;
    g.hooks.placeCursorSprite = PlaceCursorSprite;
    g.hooks.showCursorSprite = ShowCursorSprite;
    g.hooks.messageFontFlags = MessageFontFlags;
    g.hooks.setMessageFontFlags = SetMessageFontFlags;
    g.hooks.messageModeEnded = MessageModeEnded;
    ScriptHooks& s = g.script.hooks;
    s.anySpriteBusy = AnyCurrentSpriteBusy;
    s.hideCursorSprite = HideCursorSprite;
    s.resetPresentation = resetPresentation;
}

void attachScreen(EngineSystem& e) {
    GameState& g = e.game;
    SetUpRenderState(g.render, e.plugins.draw, e.plugins.screenSurface, g.screen, &g.dataIndex,
                     &g.tables, e.config.dataDirectory.data());
}

void releaseSubsystems(EngineSystem& e) {
    RenderState& r = e.game.render;
    DeleteAllSprites(r);
    ReleaseWorkImages(r);
}

}  // namespace tov
