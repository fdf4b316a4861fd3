// The script-visible state of the game: tables, data index, script state, and the hooks through
// which the sprite, action, text and sound subsystems join the frame.
#pragma once

#include <cstdint>
#include <memory>

#include "config/script_tables.h"
#include "data/data_index.h"
#include "plugin/abi.h"
#include "render/render_state.h"
#include "script/script_state.h"
#include "text/text_state.h"

namespace tov {

struct Sprite;

// Hooks that the subsystems above the script layer fill in; each does nothing (or reports that
// nothing is there) while it is null.
struct GameHooks {
    // Places the pointer sprite at a client position.
    void (*placeCursorSprite)(Sprite* sprite, int32_t x, int32_t y) = nullptr;
    // Shows or hides the pointer sprite.
    void (*showCursorSprite)(Sprite* sprite, bool visible) = nullptr;
    // The keyboard selection step in one direction (+1 key bit 0x8, -1 key bit 0x4) from the
    // hovered sprite; it places the system pointer on the chosen sprite.
    void (*keyboardSelect)(int direction) = nullptr;
    // The sprite under a client position, or null.
    Sprite* (*hitTest)(int32_t x, int32_t y) = nullptr;
    // Whether a sprite reacts to hovering (flag bit 0x10).
    bool (*hasHoverFlag)(Sprite* sprite) = nullptr;
    // Sends a sprite a trigger (0x1000 press, 0x2000 enter, 0x4000 leave, 0x10000 drag).
    void (*sendTrigger)(Sprite* sprite, uint32_t trigger, Sprite* argument) = nullptr;
    // The part of the event target under a client position.
    int32_t (*eventPart)(Sprite* target, int32_t x, int32_t y) = nullptr;
    // The per-frame checks of the two global action sets with trigger 0.
    void (*checkGlobalActions)() = nullptr;
    // Updates and draws the sprite tree into the screen image; 0 on failure.
    int (*compose)() = nullptr;
    // After a display restore: marks images lost and restores the top-level sprites and the
    // work images; 0 on failure.
    int (*restoreSprites)(int recreate) = nullptr;
    // Sound: pause while inactive, resume, feed the streams once per frame, stop the voice and
    // the sounds (skip with SkipVoice).
    void (*pauseSound)() = nullptr;
    void (*resumeSound)() = nullptr;
    void (*updateSound)() = nullptr;
    void (*stopVoiceAndSounds)() = nullptr;
    // The current message window's font flags (Part of the text subsystem): -1 when there is
    // no message window; setting marks the window for redrawing.
    int32_t (*messageFontFlags)() = nullptr;
    void (*setMessageFontFlags)(int32_t flags) = nullptr;
    // Sets the message window's "mode ended" state bit 0x8 (a skip mode ended).
    void (*messageModeEnded)() = nullptr;
    // Applies the voice volume to the message window's voice record.
    void (*setVoiceVolume)(float volume) = nullptr;
    // Reads the system data file and checks or rebuilds the data index (1 or 0), and writes it.
    int (*readSystemData)(bool forceRebuild) = nullptr;
    void (*writeSystemData)() = nullptr;
    // Writes the backlog text ring to the debug log (F9).
    void (*writeBacklog)() = nullptr;
};

struct GameState {
    GameState() = default;
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    ScriptTables tables;
    DataIndex dataIndex;
    ScriptState script;
    RenderState render;
    TextState text;

    // The pointer in screen coordinates (written by the input system every poll).
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    // The hovered and pressed sprites are the render state's; this is the sprite under event
    // handling (the actions subsystem sets it).
    Sprite* eventTarget = nullptr;
    // The variable that receives the pointer events of the event target (name, or empty).
    char pointerEventVariable[64] = {};

    int32_t effectMode = 0;
    // The master volume the sound system reported at the start (the default of "MAINVOLUME").
    float mainVolumeAtStart = 0.0f;
    float seVolume = 0.5f;
    float musicVolume = 0.5f;
    float voiceVolume = 0.5f;

    // The screen image: the surface frames are composed into, created through the draw system.
    abi::DrawSurface screen{};
    std::unique_ptr<uint8_t[]> screenPixels;  // its memory when the draw system has none
    uint8_t* screenAddress = nullptr;         // the first pixel as the last lock gave it
    bool screenCreated = false;

    GameHooks hooks;
};

}  // namespace tov
