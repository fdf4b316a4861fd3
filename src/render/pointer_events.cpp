// Pointer events, the mask-select report and keyboard navigation.
#include "render/pointer_events.h"

#include <vector>

#include "render/actions.h"
#include "render/frame_entry.h"
#include "render/render_state.h"
#include "render/sprite_tree.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

// What the mask-select variable learns (bits 16..18) with the mask level under the pointer.
enum Report : int32_t { Clicked = 1, Over = 2, OverMoving = 3, Held = 4, Dragged = 5 };

// Writes nothing when there is no script, no variable name, no mask-select sprite or no such
// variable. The value packs the kind above bit 16 and the mask level in the low byte: a click on
// level 5 gives 1 * 0x10000 | 5 = 65541.
void report(RenderState& r, Report kind, const PointerFrame& f) {
    if (!r.script || !r.maskSelectVariable[0] || !r.maskSelectSprite) return;
    VariableRecord* v = FindVariable(*r.script, r.maskSelectVariable);
    if (!v) return;
    const int32_t level = MaskLevelAt(r, r.maskSelectSprite, f.x, f.y);
    AssignInt(*r.script, *v, (kind * 0x10000) | (level & 0xFF));
}

bool shownSelectable(const Sprite* s) {
    return s->shown == 1 && s->has(sprite_flag::Select);
}

// Returns the live list, not a copy, so nothing may add or remove sprites while a caller walks it.
// The navigation below fires no triggers during its walk.
const std::vector<Sprite*>& siblings(const RenderState& r, const Sprite* s) {
    return s->parent ? s->parent->children : r.topLevel;
}

// Searches depth first, a sprite before its children. A sprite that is not shown ends the search
// of its whole branch, so its children cannot be chosen either.
Sprite* forward(Sprite* s) {
    if (s->shown != 1) return nullptr;
    if (s->has(sprite_flag::Select)) return s;
    for (Sprite* c : s->children)
        if (Sprite* hit = forward(c)) return hit;
    return nullptr;
}

// The exact mirror of forward: the last child's branch first and the sprite itself last, so
// stepping back visits the same order in reverse.
Sprite* backward(Sprite* s) {
    if (s->shown != 1) return nullptr;
    for (size_t i = s->children.size(); i-- > 0;)
        if (Sprite* hit = backward(s->children[i])) return hit;
    return s->has(sprite_flag::Select) ? s : nullptr;
}

// A sprite with its origin at (100, 50) and a size of 80 x 20 gives (176, 66). The result is true
// in all cases, which lets callers return it directly.
bool warpTo(const RenderState& r, const Sprite* s, int32_t* x, int32_t* y) {
    int32_t ox = 0, oy = 0;
    SpriteOrigin(r, s, &ox, &oy);
    *x = ox + s->width() - 4;
    *y = oy + s->height() - 4;
    return true;
}

// Returns true, because false is kept for the case where nothing is hovered and nothing qualifies.
bool corner(int32_t* x, int32_t* y) {
    *x = *y = -1;
    return true;
}

}  // namespace

// An existing capture is served before hover and click, so a sprite captured by this frame's click
// gets its first Drag in a later frame at the earliest. Triggers may free sprites, so after firing
// them the code goes by the pointers in the render state, not by its local copies.
void RunPointerEvents(RenderState& r, const PointerFrame& f) {
    ActionState& a = *r.actions;
    if (Sprite* captured = r.pressedSprite) {
        if (!f.held) {
            r.pressedSprite = nullptr;
        } else {
            if (f.moved) FireSpriteTriggers(r, *captured, pointer_event::Drag);
            // The drag's actions may have freed the sprite.
            if (r.pressedSprite && r.pressedSprite == r.maskSelectSprite)
                report(r, f.moved ? Dragged : Held, f);
        }
    }
    // The lock stops hit testing, hover changes and new clicks. A drag already under way and the
    // global lists still run.
    if (!f.selectLocked) {
        Sprite* hit = HitTestPointer(r, f.x, f.y);
        if (hit != r.hoveredSprite) {
            Sprite* before = r.hoveredSprite;
            // Stored before Leave fires, so that the check after it can tell whether the actions
            // made the state forget the new sprite.
            r.hoveredSprite = hit;
            if (before && SpriteHasHoverFlag(before))
                FireSpriteTriggers(r, *before, pointer_event::Leave);
            // The leave actions may have freed the new one (it is forgotten then).
            if (hit && r.hoveredSprite == hit) FireSpriteTriggers(r, *hit, pointer_event::Enter);
        }
        // Read again from the state, since the Enter and Leave actions may have cleared it.
        if (Sprite* hovered = r.hoveredSprite) {
            if (f.pressed) {
                // The click goes to the sprite hit now, and captures it for the drag.
                r.pressedSprite = hovered;
                FireSpriteTriggers(r, *hovered, pointer_event::Click);
                if (r.pressedSprite && r.pressedSprite == r.maskSelectSprite) report(r, Clicked, f);
            } else if (hovered == r.maskSelectSprite && !f.held) {
                // Hover reports wait until the button is up, so they cannot overwrite a Held or
                // Dragged value written earlier in this frame.
                report(r, f.moved ? OverMoving : Over, f);
            }
        }
    }
    FireTriggers(r, &a.keyList, 0, nullptr);
    FireTriggers(r, &a.mouseList, 0, nullptr);
}

// Without a shown hovered sprite the search starts at the top of the tree. Otherwise it tries the
// sprite's own children, then the later siblings, then the later siblings of each ancestor. With A
// holding B and C, and D after A, it goes from B to C and from C to D. It does not wrap round at
// the end.
bool SelectNext(RenderState& r, int32_t* x, int32_t* y) {
    Sprite* from = r.hoveredSprite;
    if (!from || from->shown != 1) {
        for (Sprite* s : r.topLevel)
            if (Sprite* hit = forward(s)) return warpTo(r, hit, x, y);
        return false;
    }
    for (Sprite* c : from->children)
        if (Sprite* hit = forward(c)) return warpTo(r, hit, x, y);
    for (Sprite* s = from; s; s = s->parent) {
        const auto& list = siblings(r, s);
        bool after = false;
        for (Sprite* sib : list) {
            if (after)
                if (Sprite* hit = forward(sib)) return warpTo(r, hit, x, y);
            if (sib == s) after = true;
        }
    }
    return corner(x, y);
}

bool SelectPrevious(RenderState& r, int32_t* x, int32_t* y) {
    Sprite* from = r.hoveredSprite;
    if (!from || from->shown != 1) {
        for (size_t i = r.topLevel.size(); i-- > 0;)
            if (Sprite* hit = backward(r.topLevel[i])) return warpTo(r, hit, x, y);
        return false;
    }
    // The sprite's own children are not searched, because they come after it in the order.
    for (Sprite* s = from; s; s = s->parent) {
        const auto& list = siblings(r, s);
        // Should the sprite be missing from the list, the start stays at the end and the whole
        // list is searched.
        size_t at = list.size();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == s) at = i;
        for (size_t i = at; i-- > 0;)
            if (Sprite* hit = backward(list[i])) return warpTo(r, hit, x, y);
        // A parent comes directly before its first child, so it is the next candidate once the
        // earlier siblings are used up. If it does not qualify, the climb goes on from it.
        if (s->parent && shownSelectable(s->parent)) return warpTo(r, s->parent, x, y);
    }
    return corner(x, y);
}

}  // namespace tov
