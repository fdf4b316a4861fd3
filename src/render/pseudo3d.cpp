// Pseudo-3D sprites: the projection port over the sprites' transforms, and SetSprF3D.
#include "render/pseudo3d.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "base/host.h"
#include "config/text_scan.h"
#include "render/motion.h"
#include "render/perspective.h"
#include "render/render_state.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/script_state.h"

namespace tov {

// Keywords are looked for inside the word and their values joined, so a word with both VECTOR and
// SETONE gives 0x1 | 0x100 = 0x101. One keyword found is enough for a number in the word to be
// ignored. A null or unreadable word gives 0.
uint32_t F3DOptionsOf(const char* word) {
    if (!word) return 0;
    struct Keyword {
        const char* text;
        uint32_t value;
    };
    static constexpr Keyword kKeywords[] = {
        {"VECTOR", f3d_option::Vector},   {"ANGLE", f3d_option::Angle},
        {"SCALE", f3d_option::Scale},     {"SETCAMERA", f3d_option::SetCamera},
        {"SETONE", f3d_option::SetOne},   {"FILTER", f3d_option::Filter},
        {"RELEASE", f3d_option::Release},
    };
    uint32_t options = 0;
    for (const Keyword& k : kKeywords)
        if (findTextNoCase(word, k.text)) options |= k.value;
    if (options) return options;
    int32_t number = 0;
    uint32_t hex = 0;
    const std::string w(word);
    // A bare "0x" is too short for this branch and goes to the decimal scan, as does a word whose
    // hex digits do not scan.
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X') && ScanHex(w.substr(2), &hex))
        return hex;
    // A negative number keeps its bit pattern: -1 becomes 0xFFFFFFFF.
    return ScanDecimal(w, &number) ? static_cast<uint32_t>(number) : 0;
}

// Does not install itself as the state's projection port. The state must outlive this object,
// because the destructor writes to it.
Pseudo3D::Pseudo3D(RenderState& state) : state_(state) {}

// Puts the null port back only if this object is still the installed one, so a later port is not
// displaced. It then clears the pointer in each sprite that has a transform here, so those sprites
// must still be alive: a sprite has to be released before it is freed.
Pseudo3D::~Pseudo3D() {
    if (state_.ports.projection == this) state_.ports.projection = &nullProjection();
    for (auto& [sprite, t] : transforms_) const_cast<Sprite*>(sprite)->extra = nullptr;
}

// The map owns the transform and sprite.extra is a plain pointer to it. With create false this is
// a pure lookup. Null means that there is no transform, that the sprite's extra field is taken, or
// that memory ran out, which also sets the host's fatal error.
Transform* Pseudo3D::transform(Sprite& sprite, bool create) {
    auto it = transforms_.find(&sprite);
    if (it != transforms_.end()) return it->second.get();
    // The field is shared with animations and message windows: a sprite has one of them.
    if (!create || sprite.extra ||
        (sprite.flags & (sprite_flag::AnimationAttached | sprite_flag::MessageWindow)))
        return nullptr;
    std::unique_ptr<Transform> t(new (std::nothrow) Transform());
    if (!t) {
        host().fatalError = 1;
        return nullptr;
    }
    // Taken before the move into the map. It stays valid afterwards, because the map moves the
    // owning pointer and not the Transform.
    Transform* raw = t.get();
    transforms_.emplace(&sprite, std::move(t));
    sprite.extra = raw;
    return raw;
}

void Pseudo3D::release(Sprite& sprite) {
    auto it = transforms_.find(&sprite);
    if (it == transforms_.end()) return;
    // Cleared before the erase, which frees the transform, and only when the field really points
    // to it.
    if (sprite.extra == it->second.get()) sprite.extra = nullptr;
    transforms_.erase(it);
}

// The rectangle is relative to the sprite's position, and callers add x and y themselves. False,
// with out untouched, means no transform or a flat one. Bounds are recomputed here on demand, so
// changing a transform only needs to set the out-of-date flag.
bool Pseudo3D::projectedRect(Sprite& sprite, Rect* out) {
    Transform* t = transform(sprite, false);
    if (!t) return false;
    if (t->flags & kTransformOutOfDate) ProjectBounds(*t, sprite.width(), sprite.height());
    if (t->flags & kTransformFlat) return false;
    *out = t->projectedRect;
    return true;
}

// 1 means the sprite is dealt with, including the cases where there is nothing to show; 0 means it
// could not be drawn. A sprite without a transform gives 1 even if its image or target is missing.
int Pseudo3D::drawPerspective(Sprite& sprite, int32_t x, int32_t y, const Rect& source) {
    Transform* t = transform(sprite, false);
    SpriteImage* image = sprite.image;
    SpriteImage* target = sprite.target;
    if (!t || !image || !target) return t ? 0 : 1;
    if (t->flags & kTransformOutOfDate) ProjectBounds(*t, sprite.width(), sprite.height());
    PerspectiveMap map;
    // A singular transform or a camera on the sprite's plane shows nothing of it.
    if (!MakePerspectiveMap(*t, &map)) return 1;
    ImageLock tl(state_, *target);
    ImageLock sl(state_, *image);
    if (!tl.ok() || !sl.ok()) return 0;
    PerspectiveDraw d;
    // (x, y) is where the source rectangle's corner goes; the sprite's position lies at the
    // rectangle's corner minus its offset.
    d.originX = static_cast<int32_t>(int64_t{x} - source.left);
    d.originY = static_cast<int32_t>(int64_t{y} - source.top);
    // The area has the size of the source rectangle. A source from 20 to 60 drawn at x = 120 puts
    // the origin at 100 and the area from 120 to 160. The sums are made in 64 bits and capped, so
    // a huge coordinate cannot wrap to a negative edge.
    d.area = {x, y,
              static_cast<int32_t>(
                  std::min<int64_t>(int64_t{x} + (int64_t{source.right} - source.left), INT32_MAX)),
              static_cast<int32_t>(std::min<int64_t>(
                  int64_t{y} + (int64_t{source.bottom} - source.top), INT32_MAX))};
    // The sprite's rectangle is cut to its image, so that no pixels outside the image are sampled.
    // An empty result counts as drawn.
    Rect picture = sprite.rect;
    if (!intersectRect(picture, image->fullRect())) return 1;
    d.rect = {picture.left, picture.top, picture.right, picture.bottom};
    d.sourceKey = ImageKeyPixel(state_, *image);
    d.targetKey = ImageKeyPixel(state_, *target);
    const MaskView mask = MaskViewOf(image->mask);
    // Bit 0 brings in the sprite's level and bit 1 the image's mask. Without a mask, mode 3 falls
    // back to 1 and mode 2 to 0.
    uint32_t mode = sprite.mode & 3;
    if ((mode & 2) && !image->mask) mode &= 1;  // a mask mode without a mask, as flat drawing
    d.mode = static_cast<PerspectiveMode>(mode);
    d.mask = image->mask ? &mask : nullptr;
    d.level = sprite.level;
    // With the level in use, level 0 leaves nothing visible, so the draw is skipped and reported
    // as done.
    if ((mode & 1) && d.level == 0) return 1;
    d.filter = (t->flags & kTransformFilter) != 0;
    return DrawPerspective(tl.view, sl.view, map, d) ? 1 : 0;
}

// A sprite without a transform gets the largest 32-bit value, so no transform's key can exceed it.
int32_t Pseudo3D::depthKey(Sprite& sprite) {
    Transform* t = transform(sprite, false);
    return t ? DepthKey(*t, sprite.width(), sprite.height()) : 0x7FFFFFFF;
}

// Changes are made to a copy that replaces the transform only once the values are accepted. The
// area the sprite covered before is added to oldRect first, since it can no longer be worked out
// after the change.
int ApplySetSprF3D(RenderState& state, Sprite* sprite, const F3DArguments& a) {
    if (!sprite) return 0;
    ProjectionPort& port = *state.ports.projection;
    if (a.options & f3d_option::Release) {
        if (!(sprite->mode & draw_mode::PseudoThreeD)) return 1;
        Rect projected;
        // Both areas are read while the transform and the mode bit are still there; port.release
        // below destroys the transform.
        const bool had = port.projectedRect(*sprite, &projected);
        unionRect(sprite->oldRect, CoveredArea(state, sprite));
        if (had) {
            offsetRect(projected, sprite->x, sprite->y);
            unionRect(sprite->oldRect, projected);
        }
        sprite->mode &= ~draw_mode::PseudoThreeD;
        sprite->flags |= sprite_flag::Moved;
        port.release(*sprite);
        StopMotions(*sprite);
        return 1;
    }
    // Remembers whether the transform was there before, so that a failure removes one created just
    // for this call and leaves an older one alone.
    Transform* existing = port.transform(*sprite, false);
    Transform* t = existing ? existing : port.transform(*sprite, true);
    if (!t) return 0;
    Transform next = *t;
    bool ok = true;
    // The low byte picks one operation. VECTOR with ANGLE gives 0x1 | 0x2 = 0x3, the axis turn.
    // Zero or another mixture such as 0x5 changes no vectors, yet the filter setting below still
    // applies and the sprite still becomes pseudo-3D.
    switch (a.options & 0xFF) {
        case f3d_option::Vector:
            ok = SetTransformVectors(next.base, a.v[0], a.v[1], a.v[2], a.v[3],
                                     (a.options & f3d_option::SetOne) != 0);
            // A new base also resets current, which drops whatever had been applied to current
            // alone. The same holds for the angle and axis cases.
            next.current = next.base;
            break;
        case f3d_option::Angle:
            ok = SetTransformAngles(next.base, a.v[0], a.v[1], a.v[2], a.v[3]);
            next.current = next.base;
            break;
        case f3d_option::Axis:
            ok = RotateAboutAxis(next.base, a.v[0], a.v[1], a.angle);
            next.current = next.base;
            break;
        case f3d_option::Scale:
            ok = ScaleTransform(next, a.v[0], a.v[1]);
            break;
        case f3d_option::SetCamera:
            // A NaN or an infinity in the camera would spread through the projection, so it is
            // refused here.
            ok = std::isfinite(a.v[0].x) && std::isfinite(a.v[0].y) && std::isfinite(a.v[0].z);
            next.camera = {a.v[0].x, a.v[0].y, a.v[0].z, 0};
            break;
        default:
            break;
    }
    if (!ok) {
        if (!existing) port.release(*sprite);
        return 0;
    }
    // A transform created in this call has no earlier projection to cover, so only an existing one
    // adds its old rectangle.
    if (existing) {
        Rect projected;
        if (port.projectedRect(*sprite, &projected)) {
            offsetRect(projected, sprite->x, sprite->y);
            unionRect(sprite->oldRect, projected);
        }
        sprite->flags |= sprite_flag::Moved;
    }
    // The filter is not sticky: a call without the option turns it off.
    if (a.options & f3d_option::Filter)
        next.flags |= kTransformFilter;
    else
        next.flags &= ~kTransformFilter;
    // Makes the next projectedRect or drawPerspective compute the bounds again from the new
    // values.
    next.flags |= kTransformOutOfDate;
    *t = next;
    sprite->mode |= draw_mode::PseudoThreeD;
    MarkSpriteChanged(state, sprite);
    return 1;
}

namespace {

// Takes three numbers from the argument list in order and stops at the first that is missing,
// leaving out unchanged.
bool readVector(ScriptState& s, Vec4* out) {
    double x = 0, y = 0, z = 0;
    if (!GetArgDouble(s, &x) || !GetArgDouble(s, &y) || !GetArgDouble(s, &z)) return false;
    *out = {x, y, z, 0};
    return true;
}

// An optional vector: absent is 0; the first `required` numbers must be there.
bool readOptionalVector(ScriptState& s, Vec4* out, int required) {
    double v[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // Reading ends at the first gap. With required = 1 and the single argument 5 the vector is
        // (5, 0, 0); with no argument it fails.
        if (!GetArgDouble(s, &v[i])) {
            if (i < required) return false;
            v[i] = 0;
            break;
        }
    }
    *out = {v[0], v[1], v[2], 0};
    return true;
}

// Reads all arguments before touching the sprite, so a short argument list changes nothing. A
// missing option word leaves the options at 0, and Release takes no numbers.
int CmdSetSprF3D(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    std::string name, word;
    if (!GetArgRaw(s, name, 64)) return kCommandFailed;
    Sprite* sprite = FindSprite(*context.render, name.c_str());
    if (!sprite) return kCommandFailed;
    F3DArguments a;
    if (GetArgRaw(s, word, 256)) a.options = F3DOptionsOf(word.c_str());
    if (!(a.options & f3d_option::Release)) {
        bool ok = true;
        // These cases must match the switch in ApplySetSprF3D, which takes the vectors from the
        // same places in a.v.
        switch (a.options & 0xFF) {
            case f3d_option::Vector:
                ok = readVector(s, &a.v[0]) && readVector(s, &a.v[1]) && readVector(s, &a.v[2]) &&
                     readOptionalVector(s, &a.v[3], 0);
                break;
            case f3d_option::Angle:
                ok = readVector(s, &a.v[0]) && readVector(s, &a.v[1]) && readVector(s, &a.v[2]) &&
                     readOptionalVector(s, &a.v[3], 1);
                break;
            case f3d_option::Axis:
                ok = readVector(s, &a.v[0]) && readVector(s, &a.v[1]) && GetArgDouble(s, &a.angle);
                break;
            case f3d_option::Scale:
                ok = readVector(s, &a.v[0]) && readVector(s, &a.v[1]);
                break;
            case f3d_option::SetCamera:
                ok = readVector(s, &a.v[0]);
                break;
            default:
                break;
        }
        if (!ok) return kCommandFailed;
    }
    return ApplySetSprF3D(*context.render, sprite, a) ? kCommandFinished : kCommandFailed;
}

}  // namespace

void RegisterPseudo3DCommands(CommandTable& commands) {
    commands.SetCommandHandler("SetSprF3D", &CmdSetSprF3D);
}

}  // namespace tov
