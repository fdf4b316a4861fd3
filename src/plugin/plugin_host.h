// The plug-in host state the core embeds: one record per plug-in kind and the screen's format.
#pragma once

#include "plugin/abi.h"
#include "plugin/command_host.h"
#include "plugin/draw_host.h"
#include "plugin/effect_host.h"
#include "plugin/input_host.h"
#include "plugin/mix_blend.h"
#include "plugin/sound_host.h"

namespace tov {

struct PluginHost {
    PluginHost() = default;
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;
    ~PluginHost() { releaseAll(); }

    DrawSystemEntry draw;
    InputSystemEntry input;
    SoundSystemEntry sound;
    EffectSystemEntry effects;
    // Command modules stay loaded for the life of the host: the command table points into them.
    CommandPluginSystem commands;
    // The screen's pixel format with the three shifts (the engine's ScreenSurface), filled by
    // setUpScreenSurface; "MixBlend" reads it.
    abi::PixelFormatRecord screenSurface{};

    // Shut-down order after the game state: effects, draw, input, sound.
    void releaseAll() {
        releaseEffects(effects);
        releaseDrawSystem(draw);
        releaseInputSystem(input);
        releaseSoundSystem(sound);
        if (screenPixelFormat() == &screenSurface) setScreenPixelFormat(nullptr);
    }
};

}  // namespace tov
