// The core's side of the ports: what the script, the frame pacing and message boxes ask of the
// engine, and the joining of the subsystems to the game state.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/host.h"
#include "base/unavailable.h"
#include "core/frame_pacing.h"
#include "script/script_ports.h"

namespace tov {

struct EngineSystem;

class EngineLinks final : public HostPort,
                          public ScriptSourcePort,
                          public PersistencePort,
                          public PaceListener,
                          public HostUi {
  public:
    explicit EngineLinks(EngineSystem& engine) : e_(engine) {}

    // HostPort: commands go to the main window; a pending load's frame is paced and drawn.
    int postMenuCommand(uint32_t command) override;
    void presentFrame() override;
    // ScriptSourcePort: scripts come from the game's data index.
    int loadScript(ScriptState& state, std::string_view name, LoadedScript* out) override;
    // PersistencePort: the system data file and the stages of a load.
    int readSystemData(bool forceRebuild) override;
    void writeSystemData() override;
    int runPendingLoad() override;
    // PaceListener: "AppSpeed" and the sound streams.
    void publishSpeed(float speed) override;
    void updateSound() override;
    // HostUi: the screen and the system cursor around message boxes.
    void prepareForDialog() override;
    void showCursor(int delta) override;

  private:
    EngineSystem& e_;
};

// Joins the subsystems that are built to the game state: the sprite and text commands, the
// render, text and engine ports of the script, the render state's draw system.
void connectSubsystems(EngineSystem& engine);

// After the screen surface was set up (at start or after a display restore): the render state
// takes the screen image and its pixel format.
void attachScreen(EngineSystem& engine);

// Frees the sprites and their images while the draw system still exists.
void releaseSubsystems(EngineSystem& engine);

// Composition and flip of a frame; 0 when the composition failed.
int composeAndFlip(EngineSystem& engine);

}  // namespace tov
