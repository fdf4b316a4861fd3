// The calls the frame and the settings make into subsystems that are not part of this build
// yet, each behind a small interface with a null implementation (the default). The subsystem
// that lands implements its interface, or the core calls it directly.
#pragma once

#include <cstdint>

namespace tov {

// The backlog's text ring.
struct BacklogPort {
    virtual ~BacklogPort() = default;
    // Writes the ring to the debug log (F9).
    virtual void writeLog() = 0;
};

BacklogPort& nullBacklog();

// The game's ports; never null.
struct GamePorts {
    BacklogPort* backlog = &nullBacklog();
};

}  // namespace tov
