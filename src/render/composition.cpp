// The update and draw passes, the mode table of one sprite's drawing, the depth sort, restores.
#include "render/composition.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/host.h"
#include "base/message.h"
#include "platform/platform.h"
#include "plugin/discovery.h"
#include "plugin/draw_host.h"
#include "plugin/native_draw.h"
#include "render/blend/blend.h"
#include "render/motion.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"

namespace tov {

namespace {

bool effectRuns(const Sprite* s) {
    return s->effectState == 1;
}

bool isPseudo3D(uint32_t mode) {
    return mode >= draw_mode::PseudoThreeD && mode <= draw_mode::PseudoThreeD + 3;
}

PixelRect toPixel(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// Clips the destination (dx, dy, size of src) to clip, moving and shrinking src to match;
// false when nothing is left.
bool clipDestination(int32_t& dx, int32_t& dy, Rect& src, const Rect& clip) {
    const int64_t w = int64_t{src.right} - src.left, h = int64_t{src.bottom} - src.top;
    if (w <= 0 || h <= 0) return false;
    const int64_t left = std::max<int64_t>(dx, clip.left), top = std::max<int64_t>(dy, clip.top);
    const int64_t right = std::min<int64_t>(dx + w, clip.right);
    const int64_t bottom = std::min<int64_t>(dy + h, clip.bottom);
    if (left >= right || top >= bottom) return false;
    src.left += static_cast<int32_t>(left - dx);
    src.top += static_cast<int32_t>(top - dy);
    src.right = src.left + static_cast<int32_t>(right - left);
    src.bottom = src.top + static_cast<int32_t>(bottom - top);
    dx = static_cast<int32_t>(left);
    dy = static_cast<int32_t>(top);
    return true;
}

// The host's own draw module keeps its surfaces in memory and copies them in software, so the
// composition does its copies and fills there with the vectorised routines instead (the same
// pixels, several times faster); any other module gets its own calls.
bool softwareSurfaces(const RenderState& state) {
    return state.draw && state.draw->kind == ModuleKind::Native;
}

// src's size placed at (dx, dy), the far edges kept inside the int32 range.
Rect placedAt(int32_t dx, int32_t dy, const Rect& src) {
    auto edge = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {dx, dy, edge(int64_t{dx} + clampedSpan(src.left, src.right)),
            edge(int64_t{dy} + clampedSpan(src.top, src.bottom))};
}

// While only part of the screen is drawn, a draw into the screen is limited to that part as well:
// clip (or the target's full rectangle) meets the part in limit, which is returned. Otherwise
// clip itself.
const Rect* withScreenClip(const RenderState& state, const SpriteImage* target, const Rect* clip,
                           Rect& limit) {
    if (target != &state.screen || !state.screenClip) return clip;
    limit = clip ? *clip : target->fullRect();
    if (!intersectRect(limit, *state.screenClip)) limit = {0, 0, 0, 0};
    return &limit;
}

// Whether a plain routine would draw: the destination wholly inside the target, the source
// wholly inside the source (an empty source draws nothing, and succeeds).
bool plainWouldDraw(const SpriteImage& target, int32_t dx, int32_t dy, const SpriteImage& image,
                    const Rect& src) {
    const int64_t w = int64_t{src.right} - src.left, h = int64_t{src.bottom} - src.top;
    if (w <= 0 || h <= 0) return true;
    return dx >= 0 && dy >= 0 && dx + w <= target.width() && dy + h <= target.height() &&
           src.left >= 0 && src.top >= 0 && src.right <= image.width() &&
           src.bottom <= image.height();
}

// The draw system's keyed copy, clipped first when a clip is given.
int bltImage(RenderState& state, SpriteImage* target, int32_t dx, int32_t dy, SpriteImage* image,
             Rect src, const Rect* clip) {
    if (!state.draw || !state.draw->Blt || !target->surface.handle || !image->surface.handle)
        return 0;
    Rect limit;
    clip = withScreenClip(state, target, clip, limit);
    if (clip && !clipDestination(dx, dy, src, *clip)) return 1;
    if (softwareSurfaces(state) && target->surface.bitsPerPixel == image->surface.bitsPerPixel) {
        ImageLock t(state, *target);
        ImageLock s(state, *image);
        if (!t.ok() || !s.ok()) return 0;
        // The module's copy clips to both surfaces; so does this one.
        const PixelRect all = toPixel(target->fullRect());
        return KeyedCopyClip(t.view, all, dx, dy, s.view, toPixel(src), image->surface.colorKey)
                   ? 1
                   : 0;
    }
    abi::Rect32 r{src.left, src.top, src.right, src.bottom};
    state.draw->Blt(&target->surface, dx, dy, &image->surface, &r);
    return 1;
}

// The draw system's fill of rect in the target with colour (held in the key field meanwhile).
int fillTarget(RenderState& state, SpriteImage* target, Rect rect, uint32_t colour,
               const Rect* clip) {
    Rect limit;
    clip = withScreenClip(state, target, clip, limit);
    if (clip && !intersectRect(rect, *clip)) return 1;
    if (isEmpty(rect) || rect.right < rect.left || rect.bottom < rect.top) return 1;
    if (softwareSurfaces(state)) {
        ImageLock t(state, *target);
        if (!t.ok()) return 0;
        return FillRectClip(t.view, toPixel(target->fullRect()), toPixel(rect), colour) ? 1 : 0;
    }
    return FillImage(state, target, colour, &rect);
}

// Shows the "not implemented" box for the sprite's mode.
void reportInvalidMode(RenderState& state, const Sprite* sprite) {
    static const std::string text = platform::utf8ToSjis("未実装の描画を行おうとしました。");
    static const std::string caption = platform::utf8ToSjis("スプライト[%s]のエラー");
    const std::string name(sprite->name);
    std::string titled;
    const size_t at = caption.find("%s");
    titled = caption.substr(0, at) + name + caption.substr(at + 2);
    ++state.invalidModeReports;
    showMessage(text.c_str(), titled.c_str(), kMessageOk);
}

// The software routines on locked images; `clip` in target coordinates or null.
struct Locked {
    Locked(RenderState& state, SpriteImage& target, SpriteImage& image)
        : t(state, target), s(state, image) {}
    bool ok() const { return t.ok() && s.ok(); }
    ImageLock t;
    ImageLock s;
};

int drawTiles(RenderState& state, Sprite* sprite, int32_t dx, int32_t dy, const Rect* clip);

// One sprite's picture at (dx, dy) of its target from src, by mode. clip: target coordinates
// (null: the CLIP flag decides).
int drawByMode(RenderState& state, Sprite* sprite, int32_t dx, int32_t dy, Rect src,
               const Rect* clip) {
    SpriteImage* target = sprite->target;
    if (!target) return 0;
    const Rect full = target->fullRect();
    Rect limit = full;
    if (clip) {
        limit = *clip;
        if (!intersectRect(limit, full)) return 1;
    }
    const Rect* use = (clip || sprite->has(sprite_flag::Clip)) ? &limit : nullptr;
    // While only part of the screen is drawn, a plain routine becomes the clipping one limited to
    // that part, and draws exactly when the plain one would (see plainWouldDraw).
    const bool part = target == &state.screen && state.screenClip;
    Rect partLimit = use ? limit : full;
    if (part && !intersectRect(partLimit, *state.screenClip)) partLimit = {0, 0, 0, 0};
    const PixelRect pclip = toPixel(part ? partLimit : use ? limit : full);
    SpriteImage* image = sprite->image;
    uint32_t mode = sprite->mode;

    if (mode == 6 || mode == 7) {
        reportInvalidMode(state, sprite);
        sprite->mode &= ~2u;
        mode = sprite->mode;
    } else if (mode == 0x12 || mode == 0x13) {
        reportInvalidMode(state, sprite);
        sprite->mode &= ~draw_mode::ColourBits;
        return 1;
    }

    switch (mode) {
        case draw_mode::Fill: {
            const Rect r = placedAt(dx, dy, src);
            return fillTarget(state, target, r, sprite->colour(), use);
        }
        case draw_mode::TranslucentFill: {
            const uint32_t t = sprite->colourLevel();
            const Rect r = placedAt(dx, dy, src);
            if (t == 0) return 1;
            if (t >= 256) return fillTarget(state, target, r, sprite->colour(), use);
            ImageLock lock(state, *target);
            if (!lock.ok()) return 0;
            return TranslucentFillClip(lock.view, pclip, toPixel(r), sprite->colour(), t) ? 1 : 0;
        }
        case draw_mode::HideOnDraw:
            if (!effectRuns(sprite)) sprite->shown = 0;
            return 1;
        default:
            break;
    }
    if (isPseudo3D(mode)) return state.ports.projection->drawPerspective(*sprite, dx, dy, src);
    if ((mode >= 0x20 && mode <= 0x23) || (mode >= 0x40 && mode <= 0x43) || mode == 0x102 ||
        mode == draw_mode::Nothing || mode == draw_mode::NoPicture || mode == 0x1004 ||
        mode == 0x1008 || mode == 0x1010 || mode == 0x1020 || mode == 0x1040 || mode == 0x40000)
        return 1;
    if (!image) return 0;

    switch (mode) {
        case draw_mode::Translucent:
        case draw_mode::Mask:
        case draw_mode::MaskTranslucent: {
            const bool masked = mode != draw_mode::Translucent && image->mask;
            const bool translucent = mode != draw_mode::Mask;
            const uint32_t level = sprite->level;
            if (!masked && !translucent) break;  // a mask mode without a mask: a plain copy
            if (translucent && level == 0) return 1;
            if (!masked && level >= 256) break;
            if (part && !use && !plainWouldDraw(*target, dx, dy, *image, src)) return 0;
            if (part) use = &partLimit;
            Locked l(state, *target, *image);
            if (!l.ok()) return 0;
            const uint32_t key = image->surface.colorKey;
            const PixelRect ps = toPixel(src);
            bool ok;
            if (!masked) {
                const uint32_t tkey = target->surface.colorKey;
                ok = use ? TranslucentCopyClip(l.t.view, pclip, dx, dy, l.s.view, ps, key, tkey,
                                               level)
                         : TranslucentCopy(l.t.view, dx, dy, l.s.view, ps, key, tkey, level);
            } else if (!translucent) {
                const MaskView m = MaskViewOf(image->mask);
                ok = use ? MaskBlendClip(l.t.view, pclip, dx, dy, l.s.view, ps, m, key)
                         : MaskBlend(l.t.view, dx, dy, l.s.view, ps, m, key);
            } else {
                const MaskView m = MaskViewOf(image->mask);
                ok = use ? MaskTranslucentClip(l.t.view, pclip, dx, dy, l.s.view, ps, m, key, level)
                         : MaskTranslucent(l.t.view, dx, dy, l.s.view, ps, m, key, level);
            }
            return ok ? 1 : 0;
        }
        case draw_mode::Stretch: {
            if (image->surface.bitsPerPixel != target->surface.bitsPerPixel) return 0;
            Locked l(state, *target, *image);
            if (!l.ok()) return 0;
            return StretchCopy(l.t.view, toPixel(sprite->reRect), l.s.view, toPixel(sprite->rect))
                       ? 1
                       : 0;
        }
        case draw_mode::ColourScale:
        case draw_mode::ColourScaleTranslucent: {
            uint32_t t = sprite->colourLevel();
            if (mode == draw_mode::ColourScaleTranslucent)
                t = static_cast<uint32_t>(uint64_t{t} * sprite->level / 256);
            if (t == 0) return bltImage(state, target, dx, dy, image, src, use);
            if (t >= 256) {
                const Rect r = placedAt(dx, dy, src);
                return fillTarget(state, target, r, sprite->colour(), use);
            }
            if (part && !use && !plainWouldDraw(*target, dx, dy, *image, src)) return 0;
            if (part) use = &partLimit;
            Locked l(state, *target, *image);
            if (!l.ok()) return 0;
            const PixelRect ps = toPixel(src);
            const uint32_t key = image->surface.colorKey;
            const bool ok =
                use ? ColourScaleClip(l.t.view, pclip, dx, dy, l.s.view, ps, key, sprite->colour(),
                                      t)
                    : ColourScale(l.t.view, dx, dy, l.s.view, ps, key, sprite->colour(), t);
            return ok ? 1 : 0;
        }
        case draw_mode::RotateSharp:
        case draw_mode::RotateSmooth: {
            Locked l(state, *target, *image);
            if (!l.ok()) return 0;
            const MaskView m = MaskViewOf(image->mask);
            const bool ok =
                Rotate(l.t.view, dx, dy, l.s.view, toPixel(src), sprite->reRect.left,
                       image->surface.colorKey, image->mask ? &m : nullptr,
                       mode == draw_mode::RotateSharp ? RotateMode::sharp : RotateMode::smooth);
            return ok ? 1 : 0;
        }
        default:
            break;
    }
    return bltImage(state, target, dx, dy, image, src, use);
}

// A tiled sprite: its picture (rect, kept inside the image) repeated over the tile rectangle
// (reRect in target coordinates, the whole target when it is empty), the pattern anchored at
// the sprite's position and everything clipped to the target (and to clip when given).
int drawTiles(RenderState& state, Sprite* sprite, int32_t dx, int32_t dy, const Rect* clip) {
    SpriteImage* image = sprite->image;
    SpriteImage* target = sprite->target;
    if (!image || !target) return 1;
    Rect unit = sprite->rect;
    if (!intersectRect(unit, image->fullRect())) return 1;
    Rect area = sprite->reRect;
    if (isEmpty(area) || area.right < area.left || area.bottom < area.top)
        area = target->fullRect();
    if (!intersectRect(area, target->fullRect())) return 1;
    if (clip && !intersectRect(area, *clip)) return 1;
    const int32_t w = unit.right - unit.left, h = unit.bottom - unit.top;
    // The first column and row at or before the area's corner, in steps of the tile size.
    auto firstStep = [](int64_t start, int64_t anchor, int64_t step) {
        int64_t k = (start - anchor) / step;
        if (anchor + k * step > start) --k;
        return anchor + k * step;
    };
    const int64_t x0 = firstStep(area.left, dx, w), y0 = firstStep(area.top, dy, h);
    int result = 1;
    for (int64_t ty = y0; ty < area.bottom; ty += h) {
        for (int64_t tx = x0; tx < area.right; tx += w) {
            if (!drawByMode(state, sprite, static_cast<int32_t>(tx), static_cast<int32_t>(ty), unit,
                            &area))
                result = 0;
        }
    }
    return result;
}

void waitForFiles() {
    if (platform::Event* e = host().fileSignal.get()) {
        e->wait();
        e->set();
    }
}

void updateChildren(RenderState& state, Sprite* sprite, Rect& dirty, int32_t ox, int32_t oy) {
    for (size_t i = sprite->children.size(); i-- > 0;) {
        Sprite* c = sprite->children[i];
        if (c->shown == 1) UpdateSprite(state, c, dirty, ox, oy);
    }
}

// The areas of a changed sprite (step 5 of the update and its pending hide).
void addChangedAreas(RenderState& state, Sprite* s, Rect& dirty, int32_t ox, int32_t oy) {
    Rect projected;
    if (isPseudo3D(s->mode) && state.ports.projection->projectedRect(*s, &projected))
        unionRectOffset(dirty, wrapAdd(s->x, ox), wrapAdd(s->y, oy), projected);
    else
        unionRectOffset(dirty, ox, oy, CoveredArea(state, s));
    if (s->has(sprite_flag::Tile) && s->target)
        unionRect(dirty, s->target->fullRect());
    else
        unionRectAt(dirty, wrapAdd(s->x, ox), wrapAdd(s->y, oy), s->rect);
}

int drawChildren(RenderState& state, Sprite* sprite, int32_t ox, int32_t oy, const Rect* clip) {
    int result = 1;
    // By index: a hook may add sprites while the tree is drawn.
    for (size_t i = 0; i < sprite->children.size(); ++i) {
        Sprite* c = sprite->children[i];
        if (c->shown == 1 && !DrawSpriteTree(state, c, ox, oy, clip)) result = 0;
    }
    return result;
}

// CLEARME: the area of the image its children changed is cleared to the key before they redraw.
// A sprite prepared for an effect keeps its shown picture: its children draw into the back image.
void clearChangedArea(RenderState& state, Sprite* sprite) {
    SpriteImage* image = sprite->has(sprite_flag::EffectReady) && sprite->backImage
                             ? sprite->backImage
                             : sprite->image;
    if (!sprite->has(sprite_flag::ClearMe) || !image || isEmpty(sprite->childDirty)) return;
    Rect r = sprite->childDirty;
    offsetRect(r, sprite->rect.left, sprite->rect.top);
    FillImage(state, image, image->surface.colorKey, &r);
}

// The rectangle of the sprite's picture to draw: rect, or the projection of a 3-D transform.
Rect pictureRect(RenderState& state, Sprite* sprite, bool* projected) {
    Rect r;
    *projected = false;
    if (isPseudo3D(sprite->mode) && state.ports.projection->projectedRect(*sprite, &r)) {
        *projected = true;
        return r;
    }
    return sprite->rect;
}

}  // namespace

namespace {

// The update pass over the top-level list; the changed areas it gathered (empty: none).
Rect updateTopLevel(RenderState& state) {
    Rect dirty{0, 0, 0, 0};
    for (size_t i = state.topLevel.size(); i-- > 0;) {
        Sprite* s = state.topLevel[i];
        if (s->shown == 1) UpdateSprite(state, s, dirty, 0, 0);
    }
    return dirty;
}

// What a composed frame drew from, gathered over the shown sprites in drawing order.
struct Drawn {
    std::vector<DrawnSprite> sprites;
    // Some sprite draws what is not all in these records (a running effect, a pseudo-3D
    // transform, a mode that changes the sprite when drawn): the frame is never left as it was.
    bool volatileDraw = false;
    // Some sprite that draws into the screen cannot be limited to part of it (a rotation) or has
    // text whose extent is not known here: a changed frame is drawn whole.
    bool wholeOnly = false;
};

bool hasText(const Sprite* s) {
    return s->has(sprite_flag::MessageWindow) && s->has(sprite_flag::TextSprite);
}

// Where a sprite drawn at origin (ox, oy) into the screen can reach: its covered area, the stretch
// destination, the whole screen for tiles.
Rect reachOf(RenderState& state, Sprite* s, int32_t ox, int32_t oy) {
    Rect r{0, 0, 0, 0};
    if (s->isGroup() && !s->has(sprite_flag::DrawMe)) return r;  // its children count for it
    if (s->has(sprite_flag::Tile)) return state.screen.fullRect();
    // A stretch draws onto reRect of its target, with no offset.
    if (s->mode == draw_mode::Stretch) return s->reRect;
    unionRectOffset(r, ox, oy, CoveredArea(state, s));
    return r;
}

void collectDrawn(RenderState& state, const std::vector<Sprite*>& list, int32_t ox, int32_t oy,
                  bool intoScreen, Drawn& out) {
    for (Sprite* s : list) {
        if (s->shown != 1) continue;
        DrawnSprite d;
        d.sprite = s;
        d.image = s->image;
        d.target = s->target;
        d.mask = s->image ? s->image->mask : nullptr;
        d.extra = s->extra;
        d.rect = s->rect;
        d.reRect = s->reRect;
        d.x = s->x;
        d.y = s->y;
        d.flags = s->flags;
        d.mode = s->mode;
        d.level = s->level;
        d.effectState = s->effectState;
        d.key = s->image ? s->image->surface.colorKey : 0;
        d.handle = s->image ? s->image->surface.handle : 0;
        d.version = s->image ? nativeSurfaceVersion(s->image->surface) : 0;
        d.children = s->children.size();
        d.zsort = s->zsort;
        const bool screen = intoScreen && s->target == &state.screen;
        if (screen) d.reach = reachOf(state, s, ox, oy);
        out.sprites.push_back(d);
        const uint32_t mode = s->mode;
        if (effectRuns(s) || isPseudo3D(mode) || mode == draw_mode::HideOnDraw || mode == 6 ||
            mode == 7 || mode == 0x12 || mode == 0x13)
            out.volatileDraw = true;
        if (screen && (mode == draw_mode::RotateSharp || mode == draw_mode::RotateSmooth))
            out.wholeOnly = true;
        // A DRAWME sprite's children draw into its image, not into the screen.
        const bool childrenIntoScreen = screen && !s->has(sprite_flag::DrawMe);
        collectDrawn(state, s->children, wrapAdd(ox, s->x), wrapAdd(oy, s->y), childrenIntoScreen,
                     out);
    }
}

Drawn collectFrame(RenderState& state, size_t expected) {
    Drawn d;
    d.sprites.reserve(expected);
    collectDrawn(state, state.topLevel, 0, 0, true, d);
    return d;
}

// The part of the screen a frame must draw after the frame before it, given the changed areas
// of the update pass; empty when nothing changed. whole: it must be drawn whole.
Rect changedPart(RenderState& state, const Drawn& now, Rect dirty, bool* whole) {
    const std::vector<DrawnSprite>& last = state.lastDrawn;
    *whole = true;
    if (now.sprites.size() != last.size()) return state.screen.fullRect();
    for (size_t i = 0; i < last.size(); ++i) {
        const DrawnSprite& a = last[i];
        const DrawnSprite& b = now.sprites[i];
        // Another sprite at this place of the order: the order itself changed.
        if (a.sprite != b.sprite) return state.screen.fullRect();
        if (a == b && a.reach.left == b.reach.left && a.reach.top == b.reach.top &&
            a.reach.right == b.reach.right && a.reach.bottom == b.reach.bottom)
            continue;
        if (hasText(b.sprite)) return state.screen.fullRect();
        unionRect(dirty, a.reach);
        unionRect(dirty, b.reach);
    }
    const Rect full = state.screen.fullRect();
    if (isEmpty(dirty) || !intersectRect(dirty, full)) {
        *whole = false;
        return {0, 0, 0, 0};
    }
    if (now.wholeOnly) return full;
    // A stretch that reaches into the part is drawn whole, so its whole reach joins the part.
    for (bool grew = true; grew;) {
        grew = false;
        for (const DrawnSprite& d : now.sprites) {
            if (d.mode != draw_mode::Stretch || isEmpty(d.reach)) continue;
            Rect meet = d.reach;
            if (!intersectRect(meet, dirty)) continue;
            Rect wider = dirty;
            unionRect(wider, d.reach);
            intersectRect(wider, full);
            if (wider.left != dirty.left || wider.top != dirty.top || wider.right != dirty.right ||
                wider.bottom != dirty.bottom) {
                dirty = wider;
                grew = true;
            }
        }
    }
    *whole = dirty.left <= 0 && dirty.top <= 0 && dirty.right >= full.right &&
             dirty.bottom >= full.bottom;
    return dirty;
}

// The image has no pixel of its colour key: looked at once per change of its pixels.
bool keyFree(RenderState& state, SpriteImage& image) {
    const uint32_t key = image.surface.colorKey;
    if (image.keyScanVersion == 0 || image.keyScanVersion != nativeSurfaceVersion(image.surface) ||
        image.keyScanned != key) {
        ImageLock lock(state, image);
        image.keyFound = !lock.ok() || HasKeyPixel(lock.view, lock.view.fullRect(), key);
        image.keyScanned = key;
        image.keyScanVersion = nativeSurfaceVersion(image.surface);  // after its own lock
    }
    return !image.keyFound;
}

// The image of the frame's first drawing into the screen when that drawing writes every pixel of
// part without reading the screen: a top-level sprite's plain keyed copy of a picture without
// key pixels over all of the part. Only looked for while the screen's last frame is lent.
// looked: the picture whose key pixels were looked for (null: none).
SpriteImage* coveringImage(RenderState& state, const Drawn& now, const Rect& part,
                           SpriteImage** looked) {
    *looked = nullptr;
    if (!softwareSurfaces(state) || now.volatileDraw || !nativeScreenLent(state.screen.surface))
        return nullptr;
    for (const DrawnSprite& d : now.sprites) {
        if (d.target != &state.screen || isEmpty(d.reach)) continue;
        Sprite* s = const_cast<Sprite*>(d.sprite);
        SpriteImage* image = s->image;
        if (s->parent || s->mode != draw_mode::Copy || effectRuns(s) || !image ||
            !image->surface.handle || (s->flags & (sprite_flag::DrawMe | sprite_flag::Tile)) ||
            image->surface.bitsPerPixel != state.screen.surface.bitsPerPixel)
            return nullptr;
        const Rect src = s->rect;
        const Rect dest = placedAt(s->x, s->y, src);
        const Rect screen = state.screen.fullRect();
        const bool inside = src.left >= 0 && src.top >= 0 && src.right <= image->width() &&
                            src.bottom <= image->height() && dest.left >= screen.left &&
                            dest.top >= screen.top && dest.right <= screen.right &&
                            dest.bottom <= screen.bottom;
        const bool covers = dest.left <= part.left && dest.top <= part.top &&
                            dest.right >= part.right && dest.bottom >= part.bottom;
        if (!inside || !covers || isEmpty(src)) return nullptr;
        // Another sprite drawing into this picture would make its stamp change by more than
        // this frame's reading of it.
        for (const DrawnSprite& o : now.sprites)
            if (o.target == image) return nullptr;
        *looked = image;
        return keyFree(state, *image) ? image : nullptr;
    }
    return nullptr;
}

}  // namespace

int ComposeFrame(RenderState& state) {
    // A frame is drawn from the sprites' records and the images' pixels alone, over the screen
    // as the frame before left it. So when the screen was not written since that frame, only
    // the part that changed is drawn: the changed areas of the update pass, and the old and new
    // reach of every sprite whose record or image changed in any way; nothing at all when none
    // did (a game waiting for a click). Only the host's own module stamps its writes; with any
    // other module, and whenever the screen was written by anything else, the frame is whole.
    const bool screenKept = softwareSurfaces(state) && state.composed &&
                            state.screen.surface.handle &&
                            nativeSurfaceVersion(state.screen.surface) == state.screenVersionAfter;
    const Rect dirty = updateTopLevel(state);
    Drawn now = collectFrame(state, state.lastDrawn.size());
    bool whole = true;
    Rect part = state.screen.fullRect();
    if (screenKept && !now.volatileDraw) part = changedPart(state, now, dirty, &whole);
    if (!whole && isEmpty(part)) {
        ++state.framesLeft;
        state.pixelsDrawn = 0;
        return state.lastComposeResult;
    }
    state.screenClip = whole ? nullptr : &part;
    // A frame that begins by covering its part with a picture need not have the screen's last
    // frame brought up to date there first.
    SpriteImage* looked = nullptr;
    SpriteImage* cover = coveringImage(state, now, part, &looked);
    if (cover)
        nativeScreenCovers(state.screen.surface, {part.left, part.top, part.right, part.bottom});
    int result = 1;
    for (size_t i = 0; i < state.topLevel.size(); ++i) {
        Sprite* s = state.topLevel[i];
        if (s->shown == 1 && !DrawSpriteTree(state, s, 0, 0, nullptr)) result = 0;
    }
    state.screenClip = nullptr;
    if (cover) nativeScreenCovers(state.screen.surface, {0, 0, 0, 0});
    // The frame only read the picture (no sprite draws into it): what was found still holds.
    if (looked) looked->keyScanVersion = nativeSurfaceVersion(looked->surface);
    ++(whole ? state.framesWhole : state.framesPartial);
    state.pixelsDrawn = int64_t{part.right - part.left} * (part.bottom - part.top);
    // Drawing may change records (a mode rewritten, a sprite hidden) and stamps the images it
    // read or drew into: the frame is remembered as it is now.
    state.lastDrawn = std::move(collectFrame(state, now.sprites.size()).sprites);
    state.composed = softwareSurfaces(state);
    state.screenVersionAfter = state.composed ? nativeSurfaceVersion(state.screen.surface) : 0;
    state.lastComposeResult = result;
    return result;
}

void UpdateSprites(RenderState& state) {
    updateTopLevel(state);
}

void UpdateSprite(RenderState& state, Sprite* s, Rect& dirty, int32_t ox, int32_t oy) {
    if (s->has(sprite_flag::MotionsRun)) {
        if (!StepMotions(state, *s, dirty, ox, oy)) s->flags &= ~sprite_flag::MotionsRun;
    }
    if (s->has(sprite_flag::Moved)) {
        s->flags &= ~sprite_flag::Moved;
        unionRectOffset(dirty, ox, oy, s->oldRect);
        s->oldRect = {0, 0, 0, 0};
    }
    if (s->isGroup()) {
        updateChildren(state, s, dirty, wrapAdd(ox, s->x), wrapAdd(oy, s->y));
        if (s->zsort == 1) DepthSortChildren(state, s);
        s->flags &= ~sprite_flag::Changed;
        if (s->has(sprite_flag::HidePending)) {
            s->flags &= ~sprite_flag::HidePending;
            s->shown = 0;
        }
        return;
    }
    if (s->has(sprite_flag::DrawMe)) {
        if (!effectRuns(s)) {
            s->childDirty = {0, 0, 0, 0};
            updateChildren(state, s, s->childDirty, 0, 0);
            if (!isEmpty(s->childDirty)) {
                bool projected = false;
                const Rect p = pictureRect(state, s, &projected);
                if (projected)
                    unionRectOffset(dirty, wrapAdd(s->x, ox), wrapAdd(s->y, oy), p);
                else
                    unionRectOffset(dirty, wrapAdd(s->x, ox), wrapAdd(s->y, oy), s->childDirty);
            }
        }
    } else {
        updateChildren(state, s, dirty, wrapAdd(ox, s->x), wrapAdd(oy, s->y));
    }
    if (effectRuns(s)) unionRectAt(dirty, wrapAdd(s->x, ox), wrapAdd(s->y, oy), s->rect);
    if (s->has(sprite_flag::AnimationAttached) && s->has(sprite_flag::AnimationRuns))
        StepAnimation(state, *s, dirty, ox, oy);
    if (s->has(sprite_flag::Changed)) {
        s->flags &= ~sprite_flag::Changed;
        addChangedAreas(state, s, dirty, ox, oy);
    }
    if (s->has(sprite_flag::HidePending)) {
        s->flags &= ~sprite_flag::HidePending;
        // A hidden sprite's effect would hold the script's wait and selection lock for ever.
        if (effectRuns(s)) state.ports.effect->stopEffect(*s);
        addChangedAreas(state, s, dirty, ox, oy);
        s->shown = 0;
    }
    if (s->has(sprite_flag::MessageWindow) && s->has(sprite_flag::TextSprite))
        state.ports.content->addDirty(*s, dirty, ox, oy);
}

int DrawSpriteTree(RenderState& state, Sprite* s, int32_t ox, int32_t oy, const Rect* clip) {
    const bool drawMe = s->has(sprite_flag::DrawMe);
    const bool tile = s->has(sprite_flag::Tile);
    const int32_t cx = wrapAdd(ox, s->x), cy = wrapAdd(oy, s->y);
    if (!clip) {
        if (!drawMe && s->isGroup()) return drawChildren(state, s, cx, cy, nullptr);
        int result = 1;
        bool childFailed = false;
        if (drawMe) {
            clearChangedArea(state, s);
            if (!effectRuns(s)) {
                const Rect dirty = s->childDirty;
                childFailed = !drawChildren(state, s, s->rect.left, s->rect.top, &dirty);
            }
        }
        bool drawOwn = !childFailed;
        if (!tile && effectRuns(s)) {
            state.ports.effect->stepEffect(*s);
            if (s->has(sprite_flag::EffectOnly)) drawOwn = false;
        }
        if (childFailed) result = 0;
        if (drawOwn) {
            if (tile) {
                waitForFiles();
                drawTiles(state, s, cx, cy, nullptr);
            } else {
                // A projected picture is drawn with its rectangle's corner where it lies
                // (relative to the sprite's position), as the clipped draw below does.
                bool projected = false;
                const Rect part = pictureRect(state, s, &projected);
                if (projected)
                    DrawSprite(state, s, wrapAdd(ox, part.left), wrapAdd(oy, part.top), part);
                else
                    DrawSprite(state, s, ox, oy, part);
            }
        }
        if (s->has(sprite_flag::MessageWindow) && s->has(sprite_flag::TextSprite)) {
            // While only part of the screen is drawn, the text is drawn only there (its clip is
            // in the sprite's own coordinates).
            Rect part;
            const bool inPart = s->target == &state.screen && state.screenClip;
            if (inPart) {
                part = *state.screenClip;
                offsetRect(part, wrapSub(0, cx), wrapSub(0, cy));
            }
            if (!state.ports.content->draw(*s, ox, oy, inPart ? &part : nullptr)) result = 0;
        }
        if (!drawMe && !drawChildren(state, s, cx, cy, nullptr)) result = 0;
        return result;
    }

    Rect local = *clip;
    offsetRect(local, wrapSub(0, s->x), wrapSub(0, s->y));
    if (s->isGroup()) return drawChildren(state, s, cx, cy, &local);
    int result = 1;
    bool childFailed = false;
    if (drawMe && !effectRuns(s)) {
        clearChangedArea(state, s);
        if (!isEmpty(s->childDirty)) {
            const Rect dirty = s->childDirty;
            childFailed = !drawChildren(state, s, s->rect.left, s->rect.top, &dirty);
        }
    }
    bool drawOwn = !childFailed;
    if (!tile && effectRuns(s)) {
        state.ports.effect->stepEffect(*s);
        if (s->has(sprite_flag::EffectOnly)) drawOwn = false;
    }
    if (childFailed) result = 0;
    if (drawOwn) {
        if (tile) {
            Rect area = local;
            offsetRect(area, cx, cy);
            waitForFiles();
            drawTiles(state, s, cx, cy, &area);
        } else {
            bool projected = false;
            Rect part = pictureRect(state, s, &projected);
            if (!projected) part = {0, 0, s->width(), s->height()};
            if (intersectRect(part, local)) {
                Rect source = part;
                if (!projected) offsetRect(source, s->rect.left, s->rect.top);
                DrawSprite(state, s, wrapAdd(ox, part.left), wrapAdd(oy, part.top), source);
            }
        }
    }
    if (s->has(sprite_flag::MessageWindow) && s->has(sprite_flag::TextSprite) &&
        !state.ports.content->draw(*s, ox, oy, &local))
        result = 0;
    if (!drawMe && !drawChildren(state, s, cx, cy, &local)) result = 0;
    return result;
}

int DrawSprite(RenderState& state, Sprite* sprite, int32_t ox, int32_t oy, const Rect& source) {
    waitForFiles();
    return drawByMode(state, sprite, wrapAdd(sprite->x, ox), wrapAdd(sprite->y, oy), source,
                      nullptr);
}

void DepthSortChildren(RenderState& state, Sprite* group) {
    std::vector<Sprite*>& list = group->children;
    const size_t n = list.size();
    if (n < 2) return;
    std::vector<int64_t> keys(n);
    for (size_t i = 0; i < n; ++i) {
        Sprite* c = list[i];
        keys[i] = (c->shown == 1 && isPseudo3D(c->mode)) ? state.ports.projection->depthKey(*c)
                                                         : 0x7FFFFFFF;
    }
    for (size_t pass = 0; pass + 1 < n; ++pass) {
        bool swapped = false;
        for (size_t i = n - 1; i > pass; --i) {
            if (keys[i] > keys[i - 1]) {
                std::swap(keys[i], keys[i - 1]);
                std::swap(list[i], list[i - 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}

void MarkImagesLost(Sprite* sprite) {
    if (!sprite) return;
    if (sprite->image) sprite->image->state = kImageLost;
    if (sprite->backImage) sprite->backImage->state = kImageLost;
    if (sprite->savedImage) sprite->savedImage->state = kImageLost;
    for (Sprite* c : sprite->children) MarkImagesLost(c);
}

int RestoreSprite(RenderState& state, Sprite* sprite, int recreate) {
    if (!sprite || !state.draw || !state.draw->Control) return 0;
    const DrawSystemEntry& draw = *state.draw;
    auto remake = [&](SpriteImage& image) {
        if (image.surface.handle && draw.ReleaseData) draw.ReleaseData(&image.surface);
        image.surface.handle = 0;
        image.surface.data = nullptr;
        if (draw.CreateData) draw.CreateData(&image.surface);
        return image.surface.handle != 0;
    };
    // 1 when the surface is back and its contents kept, 2 when it is back but empty.
    auto revive = [&](SpriteImage& image) {
        if (!recreate && image.surface.handle &&
            draw.Control(&image.surface, abi::kDrawOpRestore) == abi::kDrawContentsKept)
            return 1;
        if (recreate || !image.surface.handle) return remake(image) ? 2 : 0;
        return 2;
    };
    if (SpriteImage* image = sprite->image; image && image->state == kImageLost) {
        const int how = revive(*image);
        if (how == 0) return 0;
        if (how == 2) {
            if (image->imageFlags & kImageFilled) {
                FillImage(state, image, image->source);
            } else if (image->sourceName[0]) {
                const std::string file(image->sourceName);
                if (!LoadImage(state, image, file.c_str(), 0, 1)) return 0;
            }
        }
        MarkSpriteChanged(state, sprite);
        if (sprite->has(sprite_flag::AnimationAttached)) RestoreAnimation(*sprite);
        image->state = kImageInUse;
    }
    if (SpriteImage* back = sprite->backImage; back && back->state == kImageLost) {
        // A back image is scratch: made anew unless the module kept it.
        const bool kept =
            !recreate && back->surface.handle &&
            draw.Control(&back->surface, abi::kDrawOpRestore) == abi::kDrawContentsKept;
        if (!kept && !remake(*back)) return 0;
        back->state = kImageInUse;
    }
    if (SpriteImage* saved = sprite->savedImage; saved && saved->state == kImageLost) {
        const auto* effect = static_cast<const abi::EffectParams*>(sprite->effect);
        if (!effect || !sprite->image) return 0;
        SpriteImage* work =
            AcquireWorkImage(state, effect->width, effect->height, effect->bitsPerPixel);
        if (!work) return 0;
        abi::Rect32 r{sprite->rect.left, sprite->rect.top, sprite->rect.right, sprite->rect.bottom};
        if (draw.Blt) draw.Blt(&work->surface, 0, 0, &sprite->image->surface, &r);
        sprite->savedImage = work;
        work->state = kImageInUse;
    }
    if (effectRuns(sprite)) state.ports.effect->stopEffect(*sprite);
    if (sprite->has(sprite_flag::MessageWindow) && !state.ports.content->restore(*sprite)) return 0;
    for (Sprite* c : sprite->children)
        if (!RestoreSprite(state, c, recreate)) return 0;
    return 1;
}

int RestoreDisplay(RenderState& state, int recreate) {
    for (Sprite* s : state.topLevel) MarkImagesLost(s);
    for (Sprite* s : state.topLevel)
        if (!RestoreSprite(state, s, recreate)) return 0;
    for (Sprite* s : state.topLevel) MarkSpriteChanged(state, s);
    return RestoreWorkImages(state, recreate);
}

}  // namespace tov
