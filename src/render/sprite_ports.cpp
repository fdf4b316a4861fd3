// The null implementations of the sprite ports: a sprite without such an attachment has nothing
// to step, draw or release.
#include "render/sprite_ports.h"

#include "base/unavailable.h"

namespace tov {

namespace {

struct NoContent final : SpriteContentPort {
    void addDirty(Sprite&, Rect&, int32_t, int32_t) override {}
    int draw(Sprite&, int32_t, int32_t, const Rect*) override { return 1; }
    int restore(Sprite&) override { return 1; }
    int area(Sprite&, Rect*) override { return 0; }
    int nextCharPosition(Sprite&, int32_t*, int32_t*) override { return 0; }
    void release(const FreedSprites&) override {}
};

struct NoEffects final : EffectPort {
    int startEffect(Sprite&, const char*, int32_t, int32_t, int32_t) override { return 0; }
    void stepEffect(Sprite&) override {}
    void stopEffect(Sprite&) override {}
    void release(Sprite&) override {}
};

// A transform that nothing can draw fails the drawing, as an unknown mode would.
struct NoProjection final : ProjectionPort {
    Transform* transform(Sprite&, bool) override { return nullptr; }
    void release(Sprite&) override {}
    bool projectedRect(Sprite&, Rect*) override { return false; }
    int drawPerspective(Sprite&, int32_t, int32_t, const Rect&) override { return 0; }
    int32_t depthKey(Sprite&) override { return 0x7FFFFFFF; }
};

// Without the sound subsystem an action's sound is not heard; it says so once.
struct NoActionSound final : ActionSoundPort {
    UnavailableNotice notice{"sound for actions"};
    void soundStep(const std::string&, bool) override { notice.report(); }
};

}  // namespace

SpriteContentPort& nullSpriteContent() {
    static NoContent port;
    return port;
}
EffectPort& nullEffects() {
    static NoEffects port;
    return port;
}
ProjectionPort& nullProjection() {
    static NoProjection port;
    return port;
}
ActionSoundPort& nullActionSound() {
    static NoActionSound port;
    return port;
}

}  // namespace tov
