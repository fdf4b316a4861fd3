// The calls the frame and the settings make into subsystems that are not part of this build
// yet, each behind a small interface with a null implementation (the default). The subsystem
// that lands implements its interface, or the core calls it directly.
#pragma once

#include <cstdint>

namespace tov {

struct Sprite;

// Pointer and key events of sprites and the global action lists (the actions code).
struct EventPort {
    virtual ~EventPort() = default;
    // Sends a sprite a trigger (0x1000 press, 0x2000 enter, 0x4000 leave, 0x10000 drag).
    virtual void sendTrigger(Sprite* sprite, uint32_t trigger, Sprite* argument) = 0;
    // The part of the event target under a client position.
    virtual int32_t eventPart(Sprite* target, int32_t x, int32_t y) = 0;
    // The per-frame checks of the two global action sets with trigger 0.
    virtual void checkGlobalActions() = 0;
    // The keyboard selection step (+1 next, -1 previous) from the hovered sprite; it places the
    // system pointer on the chosen sprite.
    virtual void keyboardSelect(int direction) = 0;
};

// Sound as the frame, the window and the settings reach it.
struct SoundPort {
    virtual ~SoundPort() = default;
    // While the window is inactive, and after.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Feeds the streams once per frame.
    virtual void update() = 0;
    // Skipping stops the voice and the sounds.
    virtual void stopVoiceAndSounds() = 0;
    // The voice volume on the message window's voice slot.
    virtual void setVoiceVolume(float volume) = 0;
};

// The backlog's text ring.
struct BacklogPort {
    virtual ~BacklogPort() = default;
    // Writes the ring to the debug log (F9).
    virtual void writeLog() = 0;
};

EventPort& nullEvents();
SoundPort& nullSound();
BacklogPort& nullBacklog();

// The game's ports; never null.
struct GamePorts {
    EventPort* events = &nullEvents();
    SoundPort* sound = &nullSound();
    BacklogPort* backlog = &nullBacklog();
};

}  // namespace tov
