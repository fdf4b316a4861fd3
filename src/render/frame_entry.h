// The calls through which the core joins the sprites to the frame: setting the state up, the
// pointer-sprite and hit-test steps of the pre-frame, and the script's presentation port.
#pragma once

#include <cstdint>
#include <string_view>

#include "plugin/abi.h"
#include "script/script_ports.h"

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

// The topmost selectable sprite under a point (never the script's pointer sprite).
Sprite* HitTestPointer(RenderState& state, int32_t x, int32_t y);
// Whether a sprite reacts to hovering.
bool SpriteHasHoverFlag(const Sprite* sprite);
// The pointer sprite moved to a position, shown or hidden (nothing for a null sprite).
void PlaceCursorSprite(RenderState& state, Sprite* sprite, int32_t x, int32_t y);
void ShowCursorSprite(RenderState& state, Sprite* sprite, bool visible);

// The script's view of the sprites: effects that keep a wait busy, the pointer sprite hidden at
// a reset, and every top-level sprite drawn anew after it.
class SpritePresentation final : public PresentationPort {
  public:
    explicit SpritePresentation(RenderState& state) : state_(state) {}
    bool anySpriteBusy() override;
    void hideCursorSprite(Sprite* sprite) override;
    void resetPresentation() override;

  private:
    RenderState& state_;
};

}  // namespace tov
