// The host's modal dialogs: the frame around each (screen, cursor, stall) and the text input
// dialog of GetStringMessage; the player dialogs and the variable editor have files of their own.
#pragma once

#include "core/engine_system.h"
#include "platform/platform.h"

namespace tov {

// Runs a dialog on the backend as the main window does: the screen prepared, the system cursor
// shown while it is up, the stall not counted. The dialog's result; where no dialog can be
// shown, Cancel (nothing changes by itself), with the dialog's title in the debug log and on
// stderr.
int runModalDialog(EngineSystem& engine, platform::Dialog& dialog,
                   platform::DialogHandler& handler);

// Command 40005: the text input dialog over the script state's dialog exchange.
void textInputDialog(EngineSystem& engine);

// The control identifiers of the text input dialog.
inline constexpr int kInputEdit = 1005;

}  // namespace tov
