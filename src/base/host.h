// The process-wide services that every layer shares: directories, the file lock, the turn, errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/frame_timer.h"
#include "platform/platform.h"

namespace tov {

// What a message box asks of the window around the game.
struct HostUi {
    virtual ~HostUi() = default;
    // Makes the visible screen show the current picture before a dialog.
    virtual void prepareForDialog() = 0;
    // Raises (+1) or lowers (-1) the system cursor's display count.
    virtual void showCursor(int delta) = 0;
};

// Without a window there is nothing to prepare and no cursor to show.
HostUi& nullHostUi();

// The part of the engine's system object that lower layers may reach. The core owns the rest of
// the system object and fills these fields at start-up; tests fill them directly.
struct Host {
    // The display backend; null before start-up (message boxes then print to stderr).
    platform::Backend* backend = nullptr;
    // Host path of the game directory: every game file is found below it.
    std::string baseDirectory;
    // The engine's current directory: a game path relative to baseDirectory ("" is the base).
    // Never the process's working directory.
    std::string currentDirectory;
    // 0 normally, 1 after an allocation failure, 2 after a command error.
    int32_t fatalError = 0;
    FrameTimer frameTimer;
    // Lock around every read of a data file ("tov_FileSignal", auto-reset, created signalled).
    std::unique_ptr<platform::Event> fileSignal;
    // The turn between the main thread and the game thread; null until the game thread exists.
    platform::Event* loopSignal = nullptr;
    // The window around the game, as message boxes need it; set by the core.
    HostUi* ui = &nullHostUi();
};

// The one Host of the process.
Host& host();

// Resets the Host to its initial state with a fresh file lock (start-up and tests).
void resetHost();

// Marks the run as failed for want of memory (fatalError 1): the one way every layer reports an
// allocation it could not have, so the main loop stops at its next turn.
void reportOutOfMemory();

}  // namespace tov
