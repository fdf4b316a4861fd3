// What other subsystems attach to sprites, as the composition and the sprite tree reach it: a
// small interface per kind, each with a null implementation (the default) for a sprite that can
// carry nothing of that kind.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/rect.h"

namespace tov {

struct Sprite;

// Sprites that are freed together: every sprite of the render state (all; the records are then
// not to be read any more), or the listed records, sorted by address.
struct FreedSprites {
    bool all = false;
    const Sprite* const* sorted = nullptr;
    size_t count = 0;

    bool contains(const Sprite* sprite) const {
        return all || std::binary_search(sorted, sorted + count, sprite, std::less<>());
    }
};

// The content of a message-window sprite (the text subsystem implements it).
struct SpriteContentPort {
    virtual ~SpriteContentPort() = default;
    // Adds the changed part of the text to dirty, for the sprite drawn offset by ox, oy.
    virtual void addDirty(Sprite& sprite, Rect& dirty, int32_t ox, int32_t oy) = 0;
    // Draws the text; 0 on failure.
    virtual int draw(Sprite& sprite, int32_t ox, int32_t oy, const Rect* clip) = 0;
    // Rebuilds the window's own images after they were lost; 0 on failure.
    virtual int restore(Sprite& sprite) = 0;
    // The text area ("MSGSIZE"); 0 when the sprite has none.
    virtual int area(Sprite& sprite, Rect* out) = 0;
    // Where the next character goes; 0 when nowhere.
    virtual int nextCharPosition(Sprite& sprite, int32_t* x, int32_t* y) = 0;
    // The sprites are being freed: whatever was attached to them goes too, and nothing keeps
    // pointing at them. One call for all of them, so that a large deletion stays one pass.
    virtual void release(const FreedSprites& freed) = 0;
};

// A sprite's screen effect.
struct EffectPort {
    virtual ~EffectPort() = default;
    // Starts the named effect (null: the one the sprite ran last) with the three script
    // parameters; 0 when it cannot start (the sprite is then unchanged but for its parameters).
    virtual int startEffect(Sprite& sprite, const char* name, int32_t p1, int32_t p2,
                            int32_t p3) = 0;
    // One frame of a running effect (the draw pass, before the sprite is drawn).
    virtual void stepEffect(Sprite& sprite) = 0;
    // Ends a running effect at once with its final picture.
    virtual void stopEffect(Sprite& sprite) = 0;
    // The sprite is being freed: its effect record goes (a running effect ends first).
    virtual void release(Sprite& sprite) = 0;
};

struct Transform;

// Pseudo-3D transforms.
struct ProjectionPort {
    virtual ~ProjectionPort() = default;
    // The sprite's transform, made (identity) when it has none and `create`; null when there is
    // none or it cannot be made.
    virtual Transform* transform(Sprite& sprite, bool create) = 0;
    // Frees the sprite's transform (RELEASE, or the sprite is being freed).
    virtual void release(Sprite& sprite) = 0;
    // The projected bounding rectangle; false when the transform is flat.
    virtual bool projectedRect(Sprite& sprite, Rect* out) = 0;
    // 0 on failure.
    virtual int drawPerspective(Sprite& sprite, int32_t x, int32_t y, const Rect& source) = 0;
    // The depth key of a sprite in a ZSORT group (0x7FFFFFFF sorts last).
    virtual int32_t depthKey(Sprite& sprite) = 0;
};

// The sounds that action steps play and stop (the sound subsystem).
struct ActionSoundPort {
    virtual ~ActionSoundPort() = default;
    // Plays (play) or stops the named sound at the sound-effect volume.
    virtual void soundStep(const std::string& name, bool play) = 0;
};

SpriteContentPort& nullSpriteContent();
EffectPort& nullEffects();
ProjectionPort& nullProjection();
ActionSoundPort& nullActionSound();

// The ports of one render state; never null.
struct SpritePorts {
    SpriteContentPort* content = &nullSpriteContent();
    EffectPort* effect = &nullEffects();
    ProjectionPort* projection = &nullProjection();
    ActionSoundPort* sound = &nullActionSound();
};

}  // namespace tov
