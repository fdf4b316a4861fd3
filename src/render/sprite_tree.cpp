// Sprite creation and re-creation, the list rules, state changes, moves, queries and hit tests.
#include "render/sprite_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/host.h"
#include "platform/platform.h"
#include "render/actions.h"
#include "render/motion.h"
#include "render/sprite_image.h"
#include "script/script_state.h"

namespace tov {

namespace {

// Keeps the sprites as a tree of ordered lists: state.sprites owns the records, state.names finds
// them by name, and topLevel and the children vectors hold plain pointers in back-to-front order.
// Creation resolves the parent and its drawing target, obtains a picture, fills in the record, and
// then links and registers it. Changes to a sprite mark it and its children as changed and save
// the area it covered, while hit tests walk the lists from the end. Deletion unlinks a sprite
// first and then releases its subtree, children before parents, clearing the state's pointers to
// the sprites that go.
std::vector<Sprite*>& listOf(RenderState& state, Sprite* parent) {
    return parent ? parent->children : state.topLevel;
}

// The depth of the screen's surface, or that of screenFormat while the surface still reports 0.
int32_t screenDepth(const RenderState& state) {
    const int32_t bpp = state.screen.surface.bitsPerPixel;
    return bpp ? bpp : state.screenFormat.bitsPerPixel;
}

// Follows parent pointers, not lists, so it still works for a sprite that UnlinkSprite has just
// taken out of its list. Null for `of` gives false.
bool isAncestorOrSelf(const Sprite* candidate, const Sprite* of) {
    for (const Sprite* s = of; s; s = s->parent)
        if (s == candidate) return true;
    return false;
}

// A blank image of the rectangle's size (computed without overflow; CreateImage refuses sizes
// that are not positive or too large).
SpriteImage* blankImage(RenderState& state, const Rect& r) {
    const int64_t w = int64_t{r.right} - r.left, h = int64_t{r.bottom} - r.top;
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return nullptr;
    return CreateImage(state, static_cast<int32_t>(w), static_cast<int32_t>(h), screenDepth(state),
                       nullptr);
}

// Frees an image that no owner took (a picture made for a step that then failed).
void dropUnowned(RenderState& state, SpriteImage* image) {
    // Owners count themselves through AddImageRef, so a count of 0 means nobody took the picture.
    // One borrowed from another sprite has a count above 0 and is left alone.
    if (image && image->refCount == 0) ReleaseImage(state, image);
}

// Where a sprite sits, so that a failed re-creation can put it back.
struct Place {
    Sprite* parent = nullptr;
    size_t index = 0;
    bool linked = false;
};

// Must run before UnlinkSprite, which removes the very position recorded here. A sprite found in
// no list keeps linked false, and putBack then does nothing.
Place placeOf(RenderState& state, Sprite* sprite) {
    Place p;
    p.parent = sprite->parent;
    std::vector<Sprite*>& list = listOf(state, sprite->parent);
    auto it = std::find(list.begin(), list.end(), sprite);
    if (it != list.end()) {
        p.index = static_cast<size_t>(it - list.begin());
        p.linked = true;
    }
    return p;
}

// Takes the sprite out of its list (one search) and tells where it was.
Place takeOut(RenderState& state, Sprite* sprite) {
    const Place p = placeOf(state, sprite);
    if (p.linked) {
        std::vector<Sprite*>& list = listOf(state, p.parent);
        list.erase(list.begin() + static_cast<ptrdiff_t>(p.index));
    }
    return p;
}

void putBack(RenderState& state, Sprite* sprite, const Place& p) {
    if (!p.linked) return;
    std::vector<Sprite*>& list = listOf(state, p.parent);
    // The index is capped at the list's present length, so the iterator stays valid even if the
    // list has become shorter meanwhile.
    list.insert(list.begin() + static_cast<ptrdiff_t>(std::min(p.index, list.size())), sprite);
    sprite->parent = p.parent;
}

// The target a child of parentName draws into; false when the parent is missing, has no such
// image, or would make a cycle with sprite.
bool resolveTarget(RenderState& state, const char* parentName, const Sprite* sprite,
                   Sprite** parent, SpriteImage** target) {
    *parent = nullptr;
    *target = nullptr;
    // No name, an empty name or "Main" means the top level: parent stays null, which listOf maps
    // to topLevel, and the drawing goes to the screen.
    if (!parentName || !*parentName || std::strcmp(parentName, "Main") == 0) {
        *target = &state.screen;
        return true;
    }
    Sprite* p = FindSprite(state, parentName);
    // A sprite put under itself or one of its descendants would close a loop, and the walks along
    // parent pointers would not end.
    if (!p || (sprite && isAncestorOrSelf(sprite, p))) return false;
    // Children of a DrawMe sprite draw into its image; other children inherit their parent's
    // target. Nested plain sprites therefore share the image of the nearest DrawMe ancestor, or
    // the screen.
    SpriteImage* t = p->has(sprite_flag::DrawMe) ? p->image : p->target;
    // The new scene of a sprite prepared for an effect is built off-screen, so a child made
    // meanwhile draws there too, as the children it had already do.
    if (p->has(sprite_flag::DrawMe) && p->has(sprite_flag::EffectReady) && p->backImage)
        t = p->backImage;
    if (!t) return false;
    *parent = p;
    *target = t;
    return true;
}

Sprite* newSprite(RenderState& state, const char* name) {
    Sprite* made = state.sprites.make(name);
    if (!made) reportOutOfMemory();
    return made;
}

bool registerSprite(RenderState& state, Sprite* sprite) {
    if (state.names.insert(sprite)) return true;
    reportOutOfMemory();
    return false;
}

// NoPicture wins over Colour, and both win over the blending bits. Otherwise the mode is a number
// from 0 to 3: Translucent adds 1 and Mask adds 2, so both together give 3.
uint32_t modeFromLoadOptions(uint32_t loadOptions) {
    if (loadOptions & load_option::NoPicture) return draw_mode::NoPicture;
    if (loadOptions & load_option::Colour) return draw_mode::Fill;
    return ((loadOptions & load_option::Translucent) ? 1u : 0u) |
           ((loadOptions & load_option::Mask) ? 2u : 0u);
}

// Depends on the sprite's flags as well as its image, so it has to run after both are set. The
// mark is kept on the image record, which other sprites may share.
void setDrawMeSource(Sprite* sprite) {
    if (!sprite->image) return;
    if (sprite->has(sprite_flag::DrawMe) && sprite->image->sourceName[0])
        sprite->image->imageFlags |= kImageDrawMeSource;
    else
        sprite->image->imageFlags &= static_cast<uint16_t>(~kImageDrawMeSource);
}

void swapTarget(RenderState& state, Sprite* sprite, SpriteImage* target) {
    // The new target gains its reference before the old one loses its own: when both are the same
    // image, the count cannot fall to the point of freeing it in between.
    AddImageRef(target);
    ReleaseImage(state, sprite->target);
    sprite->target = target;
}

// Whether (x, y) of the parent's coordinates lies on the sprite's rectangle placed at (x, y).
bool inside(const Sprite* s, int64_t x, int64_t y) {
    // The right and bottom edges are outside: at x 10 with width 5, the points 10 to 14 hit. The
    // sums are made in 64 bits so that a position near the int32 limit does not overflow.
    return x >= s->x && x < int64_t{s->x} + s->width() && y >= s->y &&
           y < int64_t{s->y} + s->height();
}

Sprite* hitSelectable(const std::vector<Sprite*>& list, int64_t x, int64_t y,
                      const Sprite* cursor) {
    // Later entries lie in front, so the walk starts at the end and the first hit is the foremost
    // one.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Sprite* s = *it;
        if (s->shown != 1) continue;
        // Children are tried before their parent, with the point moved into the parent's
        // coordinates. They are not clipped to the parent's rectangle, and the children of a
        // group, of an unselectable sprite or of the cursor can still be hit.
        if (Sprite* child = hitSelectable(s->children, x - s->x, y - s->y, cursor)) return child;
        if (s->isGroup() || !s->has(sprite_flag::Select) || s == cursor) continue;
        if (inside(s, x, y)) return s;
    }
    return nullptr;
}

// Whether the image pixel under the point is the colour key (outside the image counts as key).
bool transparentAt(RenderState& state, SpriteImage& image, int64_t ix, int64_t iy) {
    if (ix < 0 || iy < 0 || ix >= image.width() || iy >= image.height()) return true;
    ImageLock lock(state, image);
    // An image that cannot be locked counts as opaque, so hitOpaque falls back to the plain
    // rectangle test.
    if (!lock.ok()) return false;
    const uint32_t bits = lock.view.format.channelBits();
    const uint32_t pixel =
        ReadViewPixel(lock.view, static_cast<int32_t>(ix), static_cast<int32_t>(iy));
    // Both values are cut down to the format's colour channels, so that spare bits in a pixel
    // cannot make a key-coloured one look different.
    return (pixel & bits) == (ImageKeyPixel(state, image) & bits);
}

Sprite* hitOpaque(RenderState& state, const std::vector<Sprite*>& list, int64_t x, int64_t y,
                  const Sprite* cursor) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Sprite* s = *it;
        // Unlike in hitSelectable, a cursor found in this list is skipped together with its
        // children.
        if (s->shown != 1 || s == cursor) continue;
        if (Sprite* child = hitOpaque(state, s->children, x - s->x, y - s->y, nullptr))
            return child;
        if (s->isGroup()) continue;
        if (!inside(s, x, y)) continue;
        // Without an image there are no pixels to test, so the whole rectangle counts as opaque.
        if (!s->image) return s;
        // Turns the point into image coordinates through the source rectangle: with rect.left 20,
        // the sprite at x 100 and the point at 105, image column 25 is tested.
        if (!transparentAt(state, *s->image, int64_t{s->rect.left} + x - s->x,
                           int64_t{s->rect.top} + y - s->y))
            return s;
    }
    return nullptr;
}

// A sprite that is not shown hides the Busy flags of its whole subtree from this test.
bool busy(const Sprite* s) {
    if (s->shown != 1) return false;
    if (s->flags & sprite_flag::Busy) return true;
    for (const Sprite* c : s->children)
        if (busy(c)) return true;
    return false;
}

// Lets go of what the sprite holds itself: motions, animation, effect, projection, images and
// the pointer roles. Its children, text content, trigger list, name and record are dealt with
// by the caller, together with the others freed at the same time.
void releaseOwn(RenderState& state, Sprite* sprite) {
    StopMotions(*sprite);
    FreeAnimation(*sprite);
    state.ports.effect->release(*sprite);
    state.ports.projection->release(*sprite);
    ReleaseImage(state, sprite->image);
    ReleaseImage(state, sprite->backImage);
    if (sprite->savedImage && sprite->savedImage->state == kImageInUse)
        sprite->savedImage->state = 0;  // a pool image: back to the pool
    ReleaseImage(state, sprite->target);
    if (state.hoveredSprite == sprite) state.hoveredSprite = nullptr;
    if (state.pressedSprite == sprite) state.pressedSprite = nullptr;
    if (state.maskSelectSprite == sprite) state.maskSelectSprite = nullptr;
    if (state.script && state.script->cursorSprite == sprite) state.script->cursorSprite = nullptr;
}

// Visits the tree children first, siblings in list order (the order of a recursive release),
// without recursion however deep the tree is. visit may free the sprite it gets: a parent's
// child list is only read before its children are visited.
template <class Visit>
void postOrder(Sprite* root, std::vector<std::pair<Sprite*, size_t>>& stack, Visit visit) {
    stack.assign(1, {root, 0});
    while (!stack.empty()) {
        auto& [sprite, next] = stack.back();
        if (next < sprite->children.size()) {
            Sprite* child = sprite->children[next++];
            stack.emplace_back(child, 0);
        } else {
            Sprite* done = sprite;
            stack.pop_back();
            visit(done);
        }
    }
}

void freeSubtree(RenderState& state, Sprite* root) {
    std::vector<Sprite*> gone;
    std::vector<std::pair<Sprite*, size_t>> stack;
    postOrder(root, stack, [&](Sprite* s) { gone.push_back(s); });
    for (Sprite* s : gone) {
        releaseOwn(state, s);
        state.names.erase(s);
    }
    std::vector<const Sprite*> sorted(gone.begin(), gone.end());
    std::sort(sorted.begin(), sorted.end(), std::less<>());
    const FreedSprites freed{false, sorted.data(), sorted.size()};
    state.ports.content->release(freed);
    ForgetSpriteActions(state, freed);
    for (Sprite* s : gone) state.sprites.destroy(s);
}

// Puts a made or re-made sprite into its list and its name into the index. A new record that
// cannot be placed is freed again rather than left behind unnamed.
Sprite* place(RenderState& state, Sprite* sprite, Sprite* parent, uint32_t layerOptions,
              bool isNew) {
    if (InsertSprite(state, parent, sprite, layerOptions)) {
        if (registerSprite(state, sprite)) return sprite;
        UnlinkSprite(state, sprite);
    }
    if (isNew) freeSubtree(state, sprite);
    return nullptr;
}

}  // namespace

Sprite* FindSprite(const RenderState& state, const char* name) {
    return state.names.find(name);
}

uint32_t MissingPictureColour(RenderState& state) {
    // The clock seeds the generator as a system clock would; the engine's clock is the virtual
    // one in headless runs, so those stay repeatable.
    const uint32_t ms = platform::nowMs();
    // With ms 125400, second is 5, minute 2 and milli 400, which makes the seed 41800 + 10 + 400 =
    // 42210.
    const uint32_t second = (ms / 1000) % 60, minute = (ms / 60000) % 60, milli = ms % 1000;
    // The engine's one generator is reseeded, as the original does; sprites without scripts
    // have a generator of their own.
    std::mt19937 own;
    std::mt19937& random = state.script ? state.script->random : own;
    random.seed(ms / 3 + second * minute + milli);
    const uint32_t r1 = random() & 127, r2 = random() & 127, r3 = random() & 127;
    // Each channel is 255 less a number from 0 to 127, so it lies between 128 and 255 and the
    // colour is a light one. The order is 0x00RRGGBB.
    state.missingColour = (255 - r2) << 16 | (255 - r1) << 8 | (255 - r3);
    state.missingPicture = true;
    if (state.script) state.script->status |= kStatusMissingPicture;
    return state.missingColour;
}

Sprite* CreateSprite(RenderState& state, const char* name, const char* parentName,
                     uint32_t layerOptions, int32_t x, int32_t y, const char* source,
                     const Rect* rect, uint32_t spriteOptions, uint32_t loadOptions) {
    if (!name || !*name) return nullptr;
    Sprite* existing = FindSprite(state, name);
    Place before;
    if (existing) {
        before = takeOut(state, existing);
    }
    auto fail = [&]() -> Sprite* {
        if (existing) putBack(state, existing, before);
        return nullptr;
    };

    Sprite* parent = nullptr;
    SpriteImage* target = nullptr;
    if (!resolveTarget(state, parentName, existing, &parent, &target)) return fail();

    SpriteImage* picture = nullptr;
    uint32_t options = loadOptions;
    if (options & load_option::Sprite) {
        if (Sprite* from = FindSprite(state, source)) {
            if (!from->image) return fail();
            picture = from->image;
            options &= ~load_option::File;
        }
    }
    if (!picture && (options & load_option::File)) {
        if (existing && existing->image) {
            if (!LoadImage(state, existing->image, source, 0, 0)) return fail();
            picture = existing->image;
        } else {
            picture = LoadNewImage(state, source);
            if (!picture) {
                if (!rect) return fail();
                picture = blankImage(state, *rect);
                if (!picture) return fail();
                FillImage(state, picture, MissingPictureColour(state));
            }
        }
    }
    const bool noPicture = (options & (load_option::NoPicture | load_option::Colour)) != 0;
    if (!picture && !noPicture) {
        if (!rect) return fail();
        picture = blankImage(state, *rect);
        if (!picture) return fail();
        if (options & load_option::ClearBlack) FillImage(state, picture, 0);
    }

    Sprite* sprite = existing ? existing : newSprite(state, name);
    if (!sprite) {
        dropUnowned(state, picture);
        return nullptr;
    }
    sprite->shown = 0;
    // The text window attached through extra stays the sprite's: the bits that say so are not
    // options, and losing them would leave the window unowned (and the next one made anew).
    constexpr uint32_t kAttached = sprite_flag::MessageWindow | sprite_flag::TextSprite;
    const uint32_t attached = sprite->extra ? sprite->flags & kAttached : 0;
    sprite->flags = layerOptions | spriteOptions | attached;
    sprite->x = x;
    sprite->y = y;
    sprite->mode = modeFromLoadOptions(options);
    SpriteImage* oldImage = sprite->image;
    if (noPicture) {
        sprite->image = nullptr;
        ReleaseImage(state, oldImage);
        if (picture != oldImage) dropUnowned(state, picture);
    } else {
        AddImageRef(picture);
        sprite->image = picture;
        ReleaseImage(state, oldImage);
    }
    swapTarget(state, sprite, target);
    sprite->parent = parent;
    if (sprite->backImage) {
        ReleaseImage(state, sprite->backImage);
        sprite->backImage = nullptr;
    }
    if (sprite->flags & sprite_flag::Back) {
        SpriteImage* back =
            sprite->image ? CreateImage(state, sprite->image->width(), sprite->image->height(),
                                        sprite->image->surface.bitsPerPixel, nullptr)
                          : nullptr;
        if (back) {
            AddImageRef(back);
            sprite->backImage = back;
        } else {
            sprite->flags &= ~sprite_flag::Back;
        }
    }
    if (rect)
        sprite->rect = *rect;
    else
        sprite->rect = sprite->image ? sprite->image->fullRect() : Rect{0, 0, 0, 0};
    if (existing) {
        sprite->oldRect = {0, 0, 0, 0};
        sprite->childDirty = {0, 0, 0, 0};
        sprite->level = 0;
        StopMotions(*sprite);
        if (!sprite->has(sprite_flag::Tile) && sprite->image)
            intersectRect(sprite->rect, sprite->image->fullRect());
    }
    setDrawMeSource(sprite);
    return place(state, sprite, parent, layerOptions, !existing);
}

Sprite* CreateGroupSprite(RenderState& state, const char* name, const char* parentName,
                          uint32_t layerOptions, int32_t x, int32_t y) {
    if (!name || !*name) return nullptr;
    Sprite* existing = FindSprite(state, name);
    Place before;
    if (existing) {
        before = takeOut(state, existing);
    }
    Sprite* parent = nullptr;
    SpriteImage* target = nullptr;
    if (!resolveTarget(state, parentName, existing, &parent, &target)) {
        if (existing) putBack(state, existing, before);
        return nullptr;
    }
    Sprite* sprite = existing ? existing : newSprite(state, name);
    if (!sprite) return nullptr;
    if (existing) {
        ReleaseImage(state, sprite->image);
        sprite->image = nullptr;
        sprite->rect = sprite->oldRect = sprite->childDirty = {0, 0, 0, 0};
    }
    sprite->shown = 0;
    sprite->flags = layerOptions | sprite_flag::Group;
    sprite->x = x;
    sprite->y = y;
    swapTarget(state, sprite, target);
    sprite->parent = parent;
    return place(state, sprite, parent, layerOptions, !existing);
}

int ReloadSprite(RenderState& state, const char* name, const char* source, uint32_t loadOptions) {
    Sprite* sprite = FindSprite(state, name);
    if (!sprite) return 0;
    if (loadOptions & load_option::Sprite) {
        if (Sprite* from = FindSprite(state, source)) {
            if (!from->image) return 0;
            // The reference is taken before the release because source may name this same sprite.
            // The rectangle and the Changed flag are not touched here.
            AddImageRef(from->image);
            ReleaseImage(state, sprite->image);
            sprite->image = from->image;
            setDrawMeSource(sprite);
            return 1;
        }
    }
    if (!(loadOptions & load_option::File) || !sprite->image) return 0;
    // Without Must, an image that already holds this file is not read again. When loading fails
    // the whole image is filled with the missing-picture colour and the call still answers 1; as
    // the image then counts as a fill, a later reload of the same name tries the file again.
    if (!LoadImage(state, sprite->image, source, 0, (loadOptions & load_option::Must) ? 1 : 0))
        FillImage(state, sprite->image, MissingPictureColour(state));
    return 1;
}

int InsertSprite(RenderState& state, Sprite* parent, Sprite* sprite, uint32_t layerOptions) {
    std::vector<Sprite*>& list = listOf(state, parent);
    const uint32_t layer = layerOptions & sprite_flag::LayerBits;
    // After the last sprite with the bits: searched from the back, so that the search costs no
    // more than the insertion does (a run of layered sprites made one after another is placed
    // at once).
    auto afterLast = [&](uint32_t bits) {
        size_t i = list.size();
        while (i > 0 && !(list[i - 1]->flags & bits)) --i;
        return i;
    };
    size_t at = list.size();
    if (layer == sprite_flag::LayerMiddleFront) {
        at = afterLast(sprite_flag::LayerBits);
    } else if (layer == sprite_flag::LayerMiddleBack) {
        at = afterLast(sprite_flag::LayerBack);
    } else if (layer == sprite_flag::LayerBack) {
        at = 0;
    }
    if (list.size() == list.max_size()) {
        reportOutOfMemory();
        return 0;
    }
    list.insert(list.begin() + static_cast<ptrdiff_t>(at), sprite);
    sprite->parent = parent;
    return 1;
}

// Finds the list through sprite->parent, which therefore has to be still correct. The parent
// pointer is left as it is; InsertSprite or putBack sets it again.
void UnlinkSprite(RenderState& state, Sprite* sprite) {
    if (!sprite) return;
    std::vector<Sprite*>& list = listOf(state, sprite->parent);
    // From the back: lists are emptied from the end, and the newest sprites sit there.
    auto it = std::find(list.rbegin(), list.rend(), sprite);
    if (it != list.rend()) list.erase(std::next(it).base());
}

void SetSpriteState(RenderState& state, Sprite* sprite, uint32_t bit, uint32_t value) {
    if (!sprite) return;
    // Bit 1 stands for the shown field, which ShownMirror repeats in the flags. Hiding with 0 also
    // stops a running effect, while values other than 0 and 1 leave it running.
    if (bit == 1) {
        sprite->shown = static_cast<uint8_t>(value);
        if (value == 1) {
            sprite->flags |= sprite_flag::ShownMirror;
        } else {
            if (value == 0 && sprite->effectState == 1) state.ports.effect->stopEffect(*sprite);
            sprite->flags &= ~sprite_flag::ShownMirror;
        }
    } else if (bit == sprite_flag::HidePending) {
        if (value == 0) {
            sprite->flags &= ~sprite_flag::HidePending;
            return;
        }
        // HidePending stays on this sprite alone; the children are just marked as changed.
        // Clearing it, above, does not reach the children at all.
        sprite->flags |= sprite_flag::HidePending;
        for (Sprite* c : sprite->children) SetSpriteState(state, c, sprite_flag::Changed, value);
        return;
    } else if (value == 1) {
        sprite->flags |= bit;
    } else {
        sprite->flags &= ~bit;
    }
    // The other bits are passed down the whole subtree, so showing a sprite by bit 1 also shows
    // children that were hidden.
    for (Sprite* c : sprite->children) SetSpriteState(state, c, bit, value);
}

void MarkSpriteChanged(RenderState& state, Sprite* sprite) {
    SetSpriteState(state, sprite, sprite_flag::Changed, 1);
}

void ShowSprite(RenderState& state, Sprite* sprite) {
    if (!sprite) return;
    // Set directly and not through SetSpriteState, which would also show children that were hidden
    // on purpose. Clearing HidePending cancels a hide that has not been carried out yet.
    sprite->shown = 1;
    MarkSpriteChanged(state, sprite);
    sprite->flags &= ~sprite_flag::HidePending;
}

void HideSprite(RenderState& state, Sprite* sprite) {
    // Only asks for the hide: shown stays 1 here, so CoveredArea can still report the area to be
    // repainted.
    if (sprite && sprite->shown == 1) SetSpriteState(state, sprite, sprite_flag::HidePending, 1);
}

Rect CoveredArea(RenderState& state, Sprite* s) {
    Rect area{0, 0, 0, 0};
    if (!s || s->shown != 1) return area;
    const uint32_t mode = s->mode;
    if (mode == draw_mode::RotateSharp || mode == draw_mode::RotateSmooth) {
        const int32_t side = s->reRect.top;
        const int32_t left = wrapSub(wrapAdd(s->x, s->width() / 2), side / 2);
        const int32_t top = wrapSub(wrapAdd(s->y, s->height() / 2), side / 2);
        return {left, top, wrapAdd(left, side), wrapAdd(top, side)};
    }
    Rect projected;
    if (mode >= draw_mode::PseudoThreeD && mode <= draw_mode::PseudoThreeD + 3 &&
        state.ports.projection->projectedRect(*s, &projected)) {
        // The projection is kept relative to the sprite's position.
        offsetRect(projected, s->x, s->y);
        return projected;
    }
    if (s->image || mode == draw_mode::Fill || mode == draw_mode::TranslucentFill) {
        unionRectAt(area, s->x, s->y, s->rect);
        return area;
    }
    if (s->isGroup() && !s->has(sprite_flag::DrawMe)) {
        for (Sprite* c : s->children) unionRectOffset(area, s->x, s->y, CoveredArea(state, c));
    }
    return area;
}

void MoveSprite(RenderState& state, Sprite* sprite, const Sprite* reference, int32_t x, int32_t y) {
    if (!sprite || !reference) return;
    int32_t nx = x, ny = y;
    if (reference != sprite) {
        int32_t rx = 0, ry = 0, px = 0, py = 0;
        SpriteOrigin(state, reference, &rx, &ry);
        if (sprite->parent) SpriteOrigin(state, sprite->parent, &px, &py);
        // x and y are relative to the reference and have to be turned into the parent's
        // coordinates. With the reference at 200, the parent at 50 and x 10, the sprite gets x
        // 160.
        nx = wrapSub(wrapAdd(x, rx), px);
        ny = wrapSub(wrapAdd(y, ry), py);
    } else if (sprite->x == x && sprite->y == y) {
        return;
    }
    // The old area must be taken before x and y change, or the place the sprite leaves would not
    // be repainted. The union keeps the areas of several moves made before the next drawing.
    unionRect(sprite->oldRect, CoveredArea(state, sprite));
    sprite->flags |= sprite_flag::Moved;
    sprite->x = nx;
    sprite->y = ny;
    MarkSpriteChanged(state, sprite);
    // Fired last, so that whatever the trigger starts sees the new position and flags.
    FireSpriteTriggers(state, *sprite, pointer_event::Moved);
}

void SetSpriteRect(RenderState& state, Sprite* sprite, const Rect& rect) {
    if (!sprite) return;
    const Rect& r = sprite->rect;
    if (r.left == rect.left && r.top == rect.top && r.right == rect.right &&
        r.bottom == rect.bottom)
        return;
    // As in MoveSprite, the area covered so far is recorded before the rectangle changes. No
    // trigger is fired, as the position stays the same.
    unionRectAt(sprite->oldRect, sprite->x, sprite->y, sprite->rect);
    sprite->flags |= sprite_flag::Moved;
    sprite->rect = rect;
    MarkSpriteChanged(state, sprite);
}

// Adds up the positions from the sprite to its top-level ancestor. Either output pointer may be
// null, and a null sprite gives 0, 0.
void SpriteOrigin(const RenderState& state, const Sprite* sprite, int32_t* x, int32_t* y) {
    int32_t ax = 0, ay = 0;
    for (const Sprite* s = sprite; s; s = s->parent) {
        ax = wrapAdd(ax, s->x);
        ay = wrapAdd(ay, s->y);
    }
    // Only the sprite's own animation hot spot is taken off; those of its ancestors do not count.
    if (sprite && sprite->has(sprite_flag::AnimationAttached)) {
        int32_t hx = 0, hy = 0;
        AnimationHotSpot(*sprite, &hx, &hy);
        ax = wrapSub(ax, hx);
        ay = wrapSub(ay, hy);
    }
    if (x) *x = ax;
    if (y) *y = ay;
}

bool IsSpriteVisible(const Sprite* sprite) {
    if (!sprite) return false;
    // One hidden ancestor is enough to make the sprite invisible, whatever its own shown field
    // says.
    for (const Sprite* s = sprite; s; s = s->parent)
        if (s->shown != 1) return false;
    return true;
}

bool AnySpriteBusy(const RenderState& state) {
    for (const Sprite* s : state.topLevel)
        if (busy(s)) return true;
    return false;
}

Sprite* HitTestSelectable(const RenderState& state, int32_t x, int32_t y, const Sprite* cursor) {
    return hitSelectable(state.topLevel, x, y, cursor);
}

Sprite* HitTestOpaque(RenderState& state, int32_t x, int32_t y, const Sprite* cursor) {
    return hitOpaque(state, state.topLevel, x, y, cursor);
}

uint8_t MaskLevelAt(const RenderState& state, const Sprite* sprite, int32_t x, int32_t y) {
    if (!sprite || !sprite->image || !sprite->image->mask) return 0;
    int32_t ox = 0, oy = 0;
    SpriteOrigin(state, sprite, &ox, &oy);
    const int64_t lx = int64_t{x} - ox, ly = int64_t{y} - oy;
    if (lx < 0 || ly < 0 || lx >= sprite->width() || ly >= sprite->height()) return 0;
    // The mask is addressed in image coordinates, so the source rectangle's corner is added: with
    // the origin at 100, rect.left 20 and x 130, column 50 is read. Points outside the sprite have
    // already answered 0.
    const int64_t mx = sprite->rect.left + lx, my = sprite->rect.top + ly;
    if (mx < 0 || my < 0 || mx > INT16_MAX || my > INT16_MAX) return 0;
    return sprite->image->mask->at(static_cast<int32_t>(mx), static_cast<int32_t>(my));
}

void DeleteSpriteTree(RenderState& state, Sprite* sprite) {
    if (!sprite) return;
    UnlinkSprite(state, sprite);
    freeSubtree(state, sprite);
}

void DeleteAllSprites(RenderState& state) {
    // The trees go in the order single deletes would take (the top-level list from the back,
    // children first), each record freed as soon as it is released, while it is still in the
    // cache. What every sprite shares is let go once afterwards: the text windows, the trigger
    // lists and the actions' references, the name index and the record blocks.
    std::vector<std::pair<Sprite*, size_t>> stack;
    while (!state.topLevel.empty()) {
        Sprite* top = state.topLevel.back();
        state.topLevel.pop_back();
        postOrder(top, stack, [&](Sprite* s) {
            releaseOwn(state, s);
            state.sprites.destroy(s);
        });
    }
    // Nothing should be left outside the tree; free it all the same.
    while (Sprite* s = state.sprites.front()) {
        releaseOwn(state, s);
        state.sprites.destroy(s);
    }
    const FreedSprites all{true, nullptr, 0};
    state.ports.content->release(all);
    ForgetSpriteActions(state, all);
    state.names.clear();
    state.sprites.clear();
    // The last frame's records are gone: the next frame is drawn whole.
    state.lastDrawn.clear();
    state.composed = false;
}

}  // namespace tov
