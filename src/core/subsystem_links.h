// The connection of the subsystems above the script layer to the frame and the script state.
#pragma once

namespace tov {

struct EngineSystem;

// Registers the commands of the subsystems that are built (sprites, text windows) and fills the
// game and script hooks with their calls; the hooks of subsystems not built yet stay null.
void connectSubsystems(EngineSystem& engine);

// After the screen surface was set up (at start or after a display restore): the render state
// takes the screen image and its pixel format.
void attachScreen(EngineSystem& engine);

// Frees the sprites and their images while the draw system still exists.
void releaseSubsystems(EngineSystem& engine);

}  // namespace tov
