// The script-visible state of the game: tables, data index, script, sprite and text states, the
// context of its commands and the ports of the subsystems not built yet.
#pragma once

#include <cstdint>
#include <memory>

#include "config/script_tables.h"
#include "core/movie.h"
#include "core/save_state.h"
#include "data/data_index.h"
#include "plugin/abi.h"
#include "render/frame_entry.h"
#include "render/pseudo3d.h"
#include "render/render_state.h"
#include "render/screen_effects.h"
#include "script/command_context.h"
#include "script/script_state.h"
#include "sound/sound_state.h"
#include "text/text_state.h"

namespace tov {

struct Sprite;

struct GameState {
    GameState() = default;
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    ScriptTables tables;
    DataIndex dataIndex;
    ScriptState script;
    RenderState render;
    // These go before the render state; their records are let go of then.
    ScreenEffects effects{render};
    Pseudo3D projection{render};
    TextState text;
    SoundState sound;
    // What every command handler of the game gets.
    CommandContext context{script, &render, &text, this, &sound};
    // The sprites as the script sees them.
    SpritePresentation presentation{render};

    // The pointer in screen coordinates (written by the input system every poll).
    int32_t pointerX = 0;
    int32_t pointerY = 0;

    int32_t effectMode = 0;
    // The master volume the sound system reported at the start (the default of "MAINVOLUME").
    float mainVolumeAtStart = 0.0f;

    // The screen image: the surface frames are composed into, created through the draw system.
    abi::DrawSurface screen{};
    std::unique_ptr<uint8_t[]> screenPixels;  // its memory when the draw system has none
    uint8_t* screenAddress = nullptr;         // the first pixel as the last lock gave it
    bool screenCreated = false;

    MovieState movie;
    SaveState saves;
};

}  // namespace tov
