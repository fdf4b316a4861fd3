// The headless runner's input script: timed clicks, keys, pointer moves and menu commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tov {

struct ScheduledEvent {
    uint64_t frame = 0;
    platform::WindowEvent event;
};

// Lines "FRAME click [X Y]", "FRAME rclick", "FRAME tap [X Y]" and "FRAME rtap" (pressed and
// released inside FRAME), "FRAME move X Y", "FRAME key NAME" (pressed at FRAME, released at
// FRAME + 1), "FRAME hold NAME FRAMES" (released FRAMES frames later, 0 inside FRAME),
// "FRAME wheel N", "FRAME menu ID". NAME is a key name of the KEYCLICK list ("KEYSPACE",
// "KEY_A", ...). Empty lines and lines starting with '#' are skipped. Positions are client
// coordinates.
struct InputScript {
    std::vector<ScheduledEvent> events;  // in frame order; same-frame events keep line order

    // False with "line N: reason" in error on the first bad line; events is then empty.
    bool parse(std::string_view text, std::string* error);
    // Appends the events due at frame (and any earlier ones not taken yet) to out.
    void take(uint64_t frame, std::vector<platform::WindowEvent>* out);
    bool finished() const { return next_ >= events.size(); }

  private:
    size_t next_ = 0;
};

// The virtual-key code of a KEYCLICK key name (exact, upper case as the list spells it), or -1.
int keyCodeForName(std::string_view name);

}  // namespace tov
