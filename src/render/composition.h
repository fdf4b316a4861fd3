// Frame composition: the update and draw passes over the sprite tree, one sprite's drawing by
// its mode, and the restore of sprite images after the draw system lost its surfaces.
#pragma once

#include <cstdint>

#include "base/rect.h"
#include "render/render_state.h"
#include "render/sprite.h"

namespace tov {

// The per-frame entry: UpdateSprites, then DrawSpriteTree for each shown top-level sprite in
// list order. 1 when every top-level draw succeeded.
int ComposeFrame(RenderState& state);

// The update pass: motions, moves, pending hides, animations and the changed areas; a hidden
// sprite's subtree is not updated.
void UpdateSprites(RenderState& state);
void UpdateSprite(RenderState& state, Sprite* sprite, Rect& dirty, int32_t ox, int32_t oy);

// The draw pass of one sprite and its subtree at origin (ox, oy). clip null: the plain form (top
// level, groups and their children); otherwise the clip (in the coordinates of the sprite's
// parent) limits what is drawn, as for the children of a DRAWME sprite. Hidden children are not
// drawn. 0 when a child or a text drawing failed.
int DrawSpriteTree(RenderState& state, Sprite* sprite, int32_t ox, int32_t oy, const Rect* clip);

// Draws one sprite's image into its target at (x + ox, y + oy) from `source` (image
// coordinates) by its mode. 0 when the routine could not draw (the passes ignore this).
int DrawSprite(RenderState& state, Sprite* sprite, int32_t ox, int32_t oy, const Rect& source);

// A ZSORT group's children in descending depth order (children without depth first), stable.
void DepthSortChildren(RenderState& state, Sprite* group);

// Restore after a display change: MarkImagesLost marks the sprite's images (and its subtree's)
// lost; RestoreSprite rebuilds the lost ones (recreate 1: new surfaces; 0: ask the draw system
// first and keep what survived). RestoreDisplay runs the whole sequence over the top-level list
// and the work images. 0 on the first failure.
void MarkImagesLost(Sprite* sprite);
int RestoreSprite(RenderState& state, Sprite* sprite, int recreate);
int RestoreDisplay(RenderState& state, int recreate);

}  // namespace tov
