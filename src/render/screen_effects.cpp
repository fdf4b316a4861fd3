// The host side of screen effects: start, step, stop and the prepared state of a sprite.
#include "render/screen_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/host.h"
#include "plugin/discovery.h"
#include "plugin/effect_host.h"
#include "plugin/mix_blend.h"
#include "render/picture.h"
#include "render/render_state.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "script/script_state.h"

namespace tov {

namespace {

// The requests startEffect can fulfil. init clears every other bit, so a further request needs its
// bit here as well as a branch in startEffect.
constexpr uint16_t kKnownEffectFlags = abi::kEffectNeedsMask | abi::kEffectNeedsSavedCopy;

// A saved copy or a mask picture is as large as the sprite; a record larger than this is not
// taken (a damaged rect must not make the host allocate without bound).
constexpr int32_t kMaxEffectSide = 16384;

// Swaps one counted reference for another: a sprite holds a count on its target, so assigning
// child->target directly would leave the old image's count too high and the new one's too low. An
// unchanged target leaves the counts alone.
void retarget(RenderState& state, Sprite* child, SpriteImage* target) {
    if (child->target != target) {
        AddImageRef(target);
        ReleaseImage(state, child->target);
        child->target = target;
    }
}

// Every descendant draws into `target`, down through the children that are not DRAWME (those
// draw their own children into their own images).
void retargetDescendants(RenderState& state, Sprite* sprite, SpriteImage* target) {
    for (Sprite* c : sprite->children) {
        retarget(state, c, target);
        if (!c->has(sprite_flag::DrawMe)) retargetDescendants(state, c, target);
    }
}

// The part of the sprite's rect that lies inside its images: the effect's pictures.
Rect effectArea(const Sprite& sprite) {
    // A rect from 600 to 700 in an image 640 wide leaves 600 to 640, so the effect is 40 pixels
    // wide. Rects that do not overlap can leave crossed edges, which are turned into an empty area
    // so that callers never see a negative size.
    Rect area = sprite.rect;
    if (sprite.image) intersectRect(area, sprite.image->fullRect());
    if (sprite.backImage) intersectRect(area, sprite.backImage->fullRect());
    if (area.right < area.left || area.bottom < area.top) area = {0, 0, 0, 0};
    return area;
}

// Address of one pixel, with no bounds check: callers pass positions taken from effectArea or from
// inside a work image. At 3 bytes per pixel, x = 10 lies 30 bytes into the row.
uint8_t* at(const SurfaceView& view, int32_t x, int32_t y) {
    return view.row(y) + static_cast<intptr_t>(x) * view.format.bytesPerPixel();
}

}  // namespace

ScreenEffects::ScreenEffects(RenderState& state) : state_(state) {}

// Sprites hold raw pointers into the records, so each one is cleared before the map goes; sprites
// with a record must therefore still be alive here. The port falls back to nullEffects only if
// this object is the one installed, so a successor's installation is left alone.
ScreenEffects::~ScreenEffects() {
    if (state_.ports.effect == this) state_.ports.effect = &nullEffects();
    for (auto& [sprite, record] : records_) {
        auto* s = const_cast<Sprite*>(sprite);
        s->effect = nullptr;
        s->effectPlugin = nullptr;
        s->effectState = 0;
    }
}

// The map is keyed by the sprite's address, which works because sprite records never move. A
// record outlives its transition: only release, or a failed allocation in startEffect, removes it.
SpriteEffect* ScreenEffects::recordOf(const Sprite& sprite) {
    auto it = records_.find(&sprite);
    return it == records_.end() ? nullptr : it->second.get();
}

// The fallback entry: the front of the table, or a built-in MixBlend made on first use when the
// table is null or empty. The built-in one is kept in builtin_ because sprite.effectPlugin goes on
// pointing at it between frames.
EffectEntry* ScreenEffects::firstEntry() {
    if (table_ && !table_->table.empty()) return &table_->table.front();
    if (!builtin_) {
        builtin_ = std::make_unique<EffectEntry>();
        copyName64(builtin_->name, "MixBlend");
        builtin_->InitEffect = mixBlendInitEffect;
        builtin_->Effect = mixBlendEffect;
        builtin_->EndEffect = mixBlendEndEffect;
    }
    return builtin_.get();
}

// Null means the name is unknown; startEffect then falls back to firstEntry. Without a table the
// only name that matches is that of the built-in entry.
EffectEntry* ScreenEffects::find(const char* name) {
    if (table_) return findEffect(*table_, name);
    EffectEntry* first = firstEntry();
    return compareNames(first->name, name) == 0 ? first : nullptr;
}

// Writes the parameters that stay the same for a whole transition; callLocked adds the pixel
// pointers, pitches and speed at each call. It also resets flags and mask, so a second try with
// another entry does not inherit requests or a mask from the first.
void ScreenEffects::fillStatic(Sprite& sprite, SpriteEffect& e, EffectEntry& entry, int32_t p1,
                               int32_t p2, int32_t p3) {
    abi::EffectParams& p = e.params;
    const Rect area = effectArea(sprite);
    e.left = area.left;
    e.top = area.top;
    p.flags = 0;
    p.nameIndex = entry.index;
    // The cap keeps the size within int16_t: an area 20000 wide is passed as 16384, where a plain
    // cast would turn 40000 negative.
    p.width = static_cast<int16_t>(std::min(area.right - area.left, kMaxEffectSide));
    p.height = static_cast<int16_t>(std::min(area.bottom - area.top, kMaxEffectSide));
    p.targetKey = sprite.target ? sprite.target->surface.colorKey : 0;
    p.secondKey = sprite.image ? sprite.image->surface.colorKey : 0;
    p.thirdKey = p.secondKey;
    p.bitsPerPixel = static_cast<int16_t>(sprite.image ? sprite.image->surface.bitsPerPixel : 0);
    p.param1 = static_cast<int16_t>(p1);
    p.param2 = static_cast<int16_t>(p2);
    p.param3 = static_cast<int16_t>(p3);
    p.mask = nullptr;
    const PixelFormat f = FormatOfDepth(state_, p.bitsPerPixel);
    e.format = {};
    e.format.size = sizeof(abi::PixelFormatRecord);
    e.format.bitCount = static_cast<uint32_t>(f.bitsPerPixel);
    e.format.redMask = f.redMask;
    e.format.greenMask = f.greenMask;
    e.format.blueMask = f.blueMask;
}

// Returns 0 only when the entry has no InitEffect; what InitEffect itself returns is not looked
// at. Flags are zeroed first, so the bits found afterwards are the requests of this call.
int ScreenEffects::init(SpriteEffect& e, EffectEntry& entry) {
    e.params.flags = 0;
    e.params.nameIndex = entry.index;
    if (!entry.InitEffect) return 0;
    entry.InitEffect(&e.params);
    // A module's stray bits mean nothing to the host; only the two known requests count.
    e.params.flags &= kKnownEffectFlags;
    return 1;
}

// Reads "mask_%02d.bmp" (the second parameter) into the mask record at the effect's size. A
// picture of another size is scaled to it (nearest pixel), one of any depth goes by its grey
// levels.
bool ScreenEffects::loadMask(Sprite& sprite, SpriteEffect& e) {
    (void)sprite;
    char name[32];
    std::snprintf(name, sizeof name, "mask_%02d.bmp", static_cast<int>(e.params.param2));
    DecodedPicture picture;
    if (!LoadPictureFile(state_, name, &picture) || !PictureIsSound(picture)) return false;
    const int32_t w = e.params.width, h = e.params.height;
    const int32_t pw = picture.info.width, ph = picture.info.height;
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return false;
    // Both sides are at most 16384 (see fillStatic), so the product fits easily; a 640 x 480
    // effect needs 307200 bytes.
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The buffer is reused while it is large enough, so restarting an effect at the same or a
    // smaller size allocates nothing. It is made of uint64_t to align the header at its start, and
    // the size is rounded up to whole words.
    if (!e.maskRecord || e.maskCapacity < bytes) {
        const size_t words = (sizeof(abi::EffectMask) + bytes + 7) / 8;
        e.maskRecord.reset(new (std::nothrow) uint64_t[words]);
        if (!e.maskRecord) {
            e.maskCapacity = 0;
            host().fatalError = 1;
            return false;
        }
        e.maskCapacity = bytes;
    }
    auto* header = reinterpret_cast<abi::EffectMask*>(e.maskRecord.get());
    header->width = static_cast<int16_t>(w);
    header->height = static_cast<int16_t>(h);
    header->kind = 0x1002;
    header->refCount = 1;
    // Points into the same SpriteEffect, which is allocated on its own and does not move, so the
    // pointer holds as long as the record does.
    header->format = &e.format;
    header->byteSize = static_cast<uint32_t>(bytes);
    auto* out = const_cast<uint8_t*>(abi::effectMaskBytes(header));
    for (int32_t y = 0; y < h; ++y) {
        // Nearest-pixel scaling by integer division: for a picture 100 rows high and an effect of
        // 300, row 299 reads 299 * 100 / 300 = 99, the last row. The index stays below ph because
        // y stays below h, and the 64-bit product cannot overflow.
        const int32_t py = static_cast<int32_t>(int64_t{y} * ph / h);
        for (int32_t x = 0; x < w; ++x)
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                PictureGreyAt(picture, static_cast<int32_t>(int64_t{x} * pw / w), py);
    }
    e.params.mask = header;
    return true;
}

// Copies the effect's part of the shown image into a work image, since the effect draws over the
// shown one. A copy still held is given back first by setting its state to 0, which is also how
// finish and the failure path below return one.
bool ScreenEffects::takeSavedCopy(Sprite& sprite, SpriteEffect& e) {
    if (sprite.savedImage) {
        sprite.savedImage->state = 0;
        sprite.savedImage = nullptr;
    }
    if (!sprite.image || e.params.width <= 0 || e.params.height <= 0) return false;
    SpriteImage* work =
        AcquireWorkImage(state_, e.params.width, e.params.height, e.params.bitsPerPixel);
    if (!work) return false;
    ImageLock from(state_, *sprite.image);
    ImageLock to(state_, *work);
    if (!from.ok() || !to.ok()) {
        work->state = 0;
        return false;
    }
    const size_t rowBytes =
        static_cast<size_t>(e.params.width) * static_cast<size_t>(from.view.format.bytesPerPixel());
    // The copy starts at (0, 0) of the work image, not at (left, top); callLocked therefore passes
    // saved.view.pixels without an offset, unlike the other two pictures.
    for (int32_t y = 0; y < e.params.height; ++y)
        std::memcpy(at(to.view, 0, y), at(from.view, e.left, e.top + y), rowBytes);
    sprite.savedImage = work;
    return true;
}

// Chooses an entry, checks the images, ends any running transition, then fills the record, runs
// InitEffect and meets its requests. If a request cannot be met, the first entry is tried instead,
// unless that fallback was already used. Returns 1 once the transition is running and 0 when none
// was started.
int ScreenEffects::startEffect(Sprite& sprite, const char* name, int32_t p1, int32_t p2,
                               int32_t p3) {
    EffectEntry* entry = nullptr;
    bool found = true;
    if (name) {
        entry = find(name);
        if (!entry) {
            entry = firstEntry();
            found = false;
        }
    } else {
        // A null name restarts the sprite's last effect with new parameters. This works after a
        // transition has ended, because finish keeps both the record and effectPlugin; after
        // release it returns 0.
        entry = static_cast<EffectEntry*>(sprite.effectPlugin);
        if (!entry || !recordOf(sprite)) return 0;
    }
    // The pictures must be there and alike, or the module would write past them.
    if (!sprite.image || !sprite.backImage ||
        sprite.image->surface.bitsPerPixel != sprite.backImage->surface.bitsPerPixel)
        return 0;
    // Tested before the running transition is stopped, so a call refused up to here leaves that
    // transition as it was.
    if (effectArea(sprite).right <= effectArea(sprite).left ||
        effectArea(sprite).bottom <= effectArea(sprite).top)
        return 0;
    // Must come before fillStatic: EndEffect needs the old parameters, which are about to be
    // overwritten, and finish gives back the old saved copy.
    if (sprite.effectState == 1) stopEffect(sprite);

    auto& slot = records_[&sprite];
    if (!slot) {
        slot.reset(new (std::nothrow) SpriteEffect());
        if (!slot) {
            records_.erase(&sprite);
            host().fatalError = 1;
            return 0;
        }
    }
    SpriteEffect& e = *slot;
    // The record is held by pointer in the map, so this address stays valid when other sprites'
    // records are added or removed.
    sprite.effect = &e.params;
    fillStatic(sprite, e, *entry, p1, p2, p3);
    if (!init(e, *entry)) return 0;

    if (e.params.flags & abi::kEffectNeedsMask) {
        if (!loadMask(sprite, e)) {
            if (!found) return 0;
            entry = firstEntry();
            found = false;
            // The second and third parameters are passed as 0: they were given for the effect that
            // failed, where the second was the number of the mask picture.
            fillStatic(sprite, e, *entry, p1, 0, 0);
            if (!init(e, *entry)) return 0;
        }
    }
    if (e.params.flags & abi::kEffectNeedsSavedCopy) {
        if (!takeSavedCopy(sprite, e)) {
            if (!found) return 0;
            entry = firstEntry();
            fillStatic(sprite, e, *entry, p1, p2, p3);
            if (!init(e, *entry)) return 0;
            // Without a copy the cross-fade blends from the shown picture itself: it still ends
            // on the new picture, where waiting for a copy would never end.
            e.params.flags &= static_cast<uint16_t>(~abi::kEffectNeedsSavedCopy);
        }
    }
    // Set only after every step has succeeded, so a failed start leaves the earlier entry in
    // place; effectState turns 1 last, which is what lets stepEffect act.
    sprite.effectPlugin = entry;
    e.steps = 0;
    sprite.effectState = 1;
    return 1;
}

// True when the running effect should jump to its end: the player's setting is 1, or the script
// state has the lowest bit of skipMode or buttonsPressed set. Either source may be null and then
// has no say.
bool ScreenEffects::cutShort() const {
    if (effectMode_ && *effectMode_ == 1) return true;
    const ScriptState* s = state_.script;
    return s && ((s->skipMode & 1) || (s->input.buttonsPressed & 1));
}

// Pixel pointers are fetched anew at each call because they hold only while the images are locked;
// the locks are let go on return, after fn has run. Results of fn pass through unchanged, so the
// -1 used for failure must stay distinct from the 0 that stepEffect takes as the end.
int32_t ScreenEffects::callLocked(Sprite& sprite, SpriteEffect& e, abi::EffectFn fn) {
    if (!fn || !sprite.image || !sprite.backImage) return -1;
    const bool copy = (e.params.flags & abi::kEffectNeedsSavedCopy) != 0;
    if (copy && !sprite.savedImage) return -1;
    ImageLock shown(state_, *sprite.image);
    ImageLock fresh(state_, *sprite.backImage);
    if (!shown.ok() || !fresh.ok()) return -1;
    abi::EffectParams& p = e.params;
    // The images may have been remade at another size since the start: never reach past them.
    const Rect area = effectArea(sprite);
    // A transition begun 640 wide on an image since remade at 320 gives 320 < 640 and is refused.
    // An area that has grown passes, as the effect still draws only its first width and height.
    if (area.left != e.left || area.top != e.top || area.right - area.left < p.width ||
        area.bottom - area.top < p.height)
        return -1;
    p.shownPixels = at(shown.view, e.left, e.top);
    p.shownPitch = static_cast<uint32_t>(shown.view.pitch);
    p.speed = host().frameTimer.appSpeed;
    // With a saved copy the effect gets three pictures: the shown one to draw on, the copy as
    // second and the back image as third. Without one, the back image takes the second place.
    if (copy) {
        ImageLock saved(state_, *sprite.savedImage);
        if (!saved.ok() || saved.view.width < p.width || saved.view.height < p.height) return -1;
        p.secondPixels = saved.view.pixels;
        p.secondPitch = static_cast<uint32_t>(saved.view.pitch);
        p.thirdPixels = at(fresh.view, e.left, e.top);
        p.thirdPitch = static_cast<uint32_t>(fresh.view.pitch);
        return fn(&p);
    }
    p.secondPixels = at(fresh.view, e.left, e.top);
    p.secondPitch = static_cast<uint32_t>(fresh.view.pitch);
    return fn(&p);
}

// Advances a running transition by one frame. An Effect result of 0 ends it through finish alone,
// without EndEffect; any other value, including -1 from a failed lock, leaves it running for
// another try at the next step.
void ScreenEffects::stepEffect(Sprite& sprite) {
    if (sprite.effectState != 1) return;
    SpriteEffect* e = recordOf(sprite);
    auto* entry = static_cast<EffectEntry*>(sprite.effectPlugin);
    if (!e || !entry) {
        finish(sprite);
        return;
    }
    // The step is counted only when the effect is not cut short. Steps 1 to 3600 call Effect; the
    // next one stops the transition, which also bounds an effect whose images can never be locked.
    if (cutShort() || ++e->steps > kMaxEffectSteps) {
        stopEffect(sprite);
        return;
    }
    if (callLocked(sprite, *e, entry->Effect) == 0) finish(sprite);
}

// Ends a transition early: EndEffect gets one last call with the pictures locked. Its result is
// ignored, so the sprite is finished even when the images cannot be locked.
void ScreenEffects::stopEffect(Sprite& sprite) {
    if (sprite.effectState == 0) return;
    SpriteEffect* e = recordOf(sprite);
    auto* entry = static_cast<EffectEntry*>(sprite.effectPlugin);
    if (e && entry) callLocked(sprite, *e, entry->EndEffect);
    finish(sprite);
}

// Common end of every transition that is not released: it clears the busy state, marks the sprite
// changed and gives back the saved copy. The record and effectPlugin stay for a later start with a
// null name.
void ScreenEffects::finish(Sprite& sprite) {
    sprite.effectState = 0;
    sprite.flags &= ~kSpriteEffectBusy;
    MarkSpriteChanged(state_, &sprite);
    if (sprite.savedImage) {
        sprite.savedImage->state = 0;
        sprite.savedImage = nullptr;
    }
    // The script's selection lock is lifted only if this sprite's effect holds it, so the end of
    // one effect does not undo a lock set elsewhere.
    if (sprite.flags & kSpriteEffectLocked) {
        sprite.flags &= ~kSpriteEffectLocked;
        if (state_.script) state_.script->status &= ~kStatusSelectLocked;
    }
}

void ScreenEffects::release(Sprite& sprite) {
    auto it = records_.find(&sprite);
    if (sprite.effectState == 1) {
        // The pictures may already be going: the effect is not asked to finish, only its
        // holds on the script are let go.
        sprite.effectState = 0;
        if ((sprite.flags & kSpriteEffectLocked) && state_.script)
            state_.script->status &= ~kStatusSelectLocked;
        sprite.flags &= ~(kSpriteEffectLocked | kSpriteEffectBusy);
    }
    // Cleared before the record is erased, because effect points at the params inside it.
    sprite.effect = nullptr;
    sprite.effectPlugin = nullptr;
    if (it != records_.end()) records_.erase(it);
}

// After this the descendants draw off-screen while the shown image keeps the old scene. That holds
// for a DRAWME sprite; the descendants of another sprite are pointed at the sprite's own target
// instead. Calling it again reuses the back image and refreshes its contents.
int PrepareEffect(RenderState& state, Sprite* sprite) {
    if (!sprite || !sprite->image || !state.draw) return 0;
    if (!sprite->backImage) {
        SpriteImage* back = CreateImage(state, sprite->image->width(), sprite->image->height(),
                                        sprite->image->surface.bitsPerPixel, nullptr);
        if (!back) return 0;
        AddImageRef(back);
        sprite->backImage = back;
        sprite->flags |= sprite_flag::Back;
    }
    {
        // The inner block ends both locks before the flag is set and the targets are changed.
        ImageLock from(state, *sprite->image);
        ImageLock to(state, *sprite->backImage);
        if (!from.ok() || !to.ok()) return 0;
        // A back image that was already there may differ in size, so only the part common to both
        // is copied; a different depth is refused below, since rows are copied as raw bytes.
        const int32_t w = std::min(from.view.width, to.view.width);
        const int32_t h = std::min(from.view.height, to.view.height);
        const size_t rowBytes =
            static_cast<size_t>(w) * static_cast<size_t>(from.view.format.bytesPerPixel());
        if (from.view.format.bitsPerPixel != to.view.format.bitsPerPixel) return 0;
        for (int32_t y = 0; y < h; ++y) std::memcpy(to.view.row(y), from.view.row(y), rowBytes);
    }
    sprite->flags |= sprite_flag::EffectReady;
    SpriteImage* target = sprite->has(sprite_flag::DrawMe) ? sprite->backImage : sprite->target;
    if (target) retargetDescendants(state, sprite, target);
    return 1;
}

// Undoes the retargeting of PrepareEffect but keeps the back image, which startEffect needs as the
// new picture. Without the prepared flag it does nothing, so a repeated call is harmless.
void EndPreparation(RenderState& state, Sprite* sprite) {
    if (!sprite || !sprite->has(sprite_flag::EffectReady)) return;
    sprite->flags &= ~sprite_flag::EffectReady;
    SpriteImage* target = sprite->has(sprite_flag::DrawMe) && sprite->backImage && sprite->image
                              ? sprite->image
                              : sprite->target;
    if (target) retargetDescendants(state, sprite, target);
}

}  // namespace tov
