// The main window's procedure over the platform's events: menu commands, screen modes,
// activation, closing, keys and buttons.
#pragma once

#include <cstdint>

#include "core/engine_system.h"
#include "platform/platform.h"

namespace tov {

// Handles one window event on the main thread (which holds the turn).
void windowEvent(EngineSystem& engine, const platform::WindowEvent& event);

// Handles a menu command (chosen in the menu, from --input, or posted by the game thread).
// Identifiers outside 40000..40071 and unlisted ones are ignored.
void menuCommand(EngineSystem& engine, const PostedCommand& command);

// The main thread's message box: prepares the screen, shows the system cursor while the box is
// up, sets timingReset. Texts are UTF-8 source texts (converted to Shift-JIS for the box).
int askUser(EngineSystem& engine, const char* text, const char* caption, uint32_t type);

// Destroys the window: the quit message then ends the message loop.
void destroyWindow(EngineSystem& engine);

// Raises (+1) or lowers (-1) the system cursor's display count; shown while it is >= 0.
void showSystemCursor(EngineSystem& engine, int delta);

int toggleScreenMode(EngineSystem& engine);
int reapplyScreenMode(EngineSystem& engine);
int restoreDisplay(EngineSystem& engine, int recreate);
void applyWindowStyle(EngineSystem& engine, int32_t mode);
void updateClientRect(EngineSystem& engine);
void followPluginMode(EngineSystem& engine);

// Hands the game menu to the backend when it changed, and the bar's visibility in full screen
// (main thread). Without WINDOWMENU the window has no menu.
void syncMenu(EngineSystem& engine);

// The draw request flags of the current settings (drawFlags, screenMode, "Refresh60").
uint32_t currentDrawRequest(EngineSystem& engine);

// Shows that a command's subsystem is not part of this build yet (stderr; a box on a real
// window). Returns 0.
int notAvailable(EngineSystem& engine, const char* what);

}  // namespace tov
