// The core's side of the ports and the joining of the subsystems to the game state.
#include "core/engine_links.h"

#include <string>

#include "base/directories.h"
#include "core/engine_system.h"
#include "core/movie.h"
#include "core/save_commands.h"
#include "core/save_load.h"
#include "core/system_data_file.h"
#include "core/window_proc.h"
#include "plugin/command_host.h"
#include "plugin/draw_host.h"
#include "render/actions.h"
#include "render/composition.h"
#include "render/frame_entry.h"
#include "render/pseudo3d.h"
#include "render/screen_effects.h"
#include "render/sprite_commands.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "script/script_loader.h"
#include "script/variables.h"
#include "sound/sound_state.h"
#include "text/text_state.h"

namespace tov {

// Passes the calls that the script, the pacing step and message boxes make through their ports on
// to functions that act on the EngineSystem. connectSubsystems points the script's ports at
// e.links, so a call goes from the script through a port into this object and on to the window,
// the data index or the save code. attachScreen needs a screen surface that is already set up,
// because it hands that surface to the render state.
int EngineLinks::postMenuCommand(uint32_t command) {
    e_.postCommand(command);
    return 1;
}

void EngineLinks::presentFrame() {
    // paceFrame returns 0 while the timer's pause runs, after it has slept and fed the sound, so
    // leaving here skips the picture but not the wait.
    if (!paceFrame(host().frameTimer, *this)) return;
    if (!composeAndFlip(e_)) reportOutOfMemory();
}

int EngineLinks::loadScript(ScriptState& state, std::string_view name, LoadedScript* out) {
    GameState& g = e_.game;
    return LoadScriptFromIndex(state, g.dataIndex, g.tables, e_.config.dataDirectory.data(), name,
                               out);
}

int EngineLinks::readSystemData(bool) {
    return startSystemData(e_);
}

void EngineLinks::writeSystemData() {
    writeSystemDataFile(e_);
}

int EngineLinks::runPendingLoad() {
    return RunPendingLoad(e_);
}

void EngineLinks::publishSpeed(float speed) {
    ScriptState& s = e_.game.script;
    SetFloatVar(s, s.systemVariables, "AppSpeed", speed);
}

// paceFrame calls this after settling appSpeed, so the fade step gets the current ratio: 1.0 at
// the nominal rate, 2.0 when frames take twice as long on average.
void EngineLinks::updateSound() {
    StepMusicFade(e_.game.sound, host().frameTimer.appSpeed);
}

void EngineLinks::prepareForDialog() {
    prepareScreenForDialog(e_.plugins.draw, e_.config.drawFlags,
                           e_.game.screenCreated ? &e_.game.screen : nullptr,
                           &e_.game.screenAddress, e_.config.window.clientWidth,
                           e_.config.window.clientHeight, e_.menuBandHeight.load());
}

void EngineLinks::showCursor(int delta) {
    showSystemCursor(e_, delta);
}

void connectSubsystems(EngineSystem& e) {
    GameState& g = e.game;
    RenderState& r = g.render;
    ScriptState& s = g.script;
    r.draw = &e.plugins.draw;
    InstallActions(r, s);
    r.drawFlags = &e.config.drawFlags;
    RegisterSpriteCommands(s.commands);
    RegisterEffectCommands(s.commands);
    g.effects.setTable(&e.plugins.effects);
    g.effects.setEffectMode(&g.effectMode);
    r.ports.effect = &g.effects;
    RegisterPseudo3DCommands(s.commands);
    r.ports.projection = &g.projection;
    InstallTextSubsystem(g.text, s, r);
    RegisterMovieCommand(s);
    RegisterSaveCommands(e);
    InstallSoundSubsystem(g.sound, s, g.text, e.plugins.sound, g.dataIndex, g.tables,
                          e.config.dataDirectory.data());
    AttachActionSounds(g.sound, r);
    ScriptPorts& ports = s.ports;
    ports.presentation = &g.presentation;
    // The ports hold plain pointers. links is declared before game in EngineSystem and so is
    // destroyed after it, which keeps these valid while the game state is torn down.
    ports.host = &e.links;
    ports.modules = &commandModuleRunner();
    ports.scripts = &e.links;
    // A system data file that was handed in before start-up (a test's) stays.
    if (ports.persistence == &nullPersistence()) ports.persistence = &e.links;
}

void attachScreen(EngineSystem& e) {
    GameState& g = e.game;
    SetUpRenderState(g.render, e.plugins.draw, e.plugins.screenSurface, g.screen, &g.dataIndex,
                     &g.tables, e.config.dataDirectory.data());
    // A configured limit of 0 leaves the budget as SetUpRenderState left it.
    if (e.config.maxPicturePixels) g.render.budget.maxPixels = e.config.maxPicturePixels;
    // The value is widened before the shift: 4096 MiB becomes 4294967296 bytes, which 32 bits
    // could not hold.
    if (e.config.maxImageMemoryMiB)
        g.render.budget.totalBytes = uint64_t{e.config.maxImageMemoryMiB} << 20;
}

void releaseSubsystems(EngineSystem& e) {
    ReleaseAllSound(e.game.sound);
    RenderState& r = e.game.render;
    DeleteAllSprites(r);
    ReleaseWorkImages(r);
}

int composeAndFlip(EngineSystem& e) {
    if (!ComposeFrame(e.game.render)) return 0;
    // Without the FLIP flag the frame is still composed, and the result is still 1.
    if (e.config.drawFlags & kDrawFlagFlip) flipFrame(e.plugins.draw, e.config.drawFlags);
    return 1;
}

}  // namespace tov
