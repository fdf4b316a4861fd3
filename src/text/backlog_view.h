// The BackLog command: the backlog view over a text sprite, with scrolling by zones, wheel and
// keys, and replay of the voices of its lines.
#pragma once

#include <cstdint>

#include "base/rect.h"
#include "script/command_context.h"

namespace tov {

struct Sprite;

// The key bits of the first key record (the input table's order) that the view reads.
namespace backlog_key {
inline constexpr uint32_t Up = 1u << 2, Down = 1u << 3, Pad8 = 1u << 6, Pad2 = 1u << 7,
                          Pad5 = 1u << 10, PageUp = 1u << 14, PageDown = 1u << 15, Pad3 = 1u << 24,
                          Pad9 = 1u << 25;
inline constexpr uint32_t All = Up | Down | Pad8 | Pad2 | Pad5 | PageUp | PageDown | Pad3 | Pad9;
}  // namespace backlog_key

// The view's state from its set-up to its close (one view at a time: it runs inside one
// BackLog command).
struct BacklogView {
    Sprite* hide = nullptr;
    Sprite* log = nullptr;
    Sprite* zone = nullptr;
    Sprite* voiceMark = nullptr;
    // The zones top, bottom, upper middle and lower middle: the zone sprite's rectangle and the
    // cursor's hot spot there.
    Rect zoneRect[4] = {};
    int32_t zoneHotX[4] = {}, zoneHotY[4] = {};
    // What the zone sprite, the cursor and the message window had before (given back at close).
    Rect keptRect{0, 0, 0, 0};
    int16_t keptHotX = 0, keptHotY = 0;
    uint32_t keptMessageVisible = 0;
    // In tenths of a record; 10 units are one record.
    float scroll = 0.0f;
    int32_t linesShown = 0;
    bool pageShown = false;
    // The log window's text area in client coordinates: only it selects voice lines.
    Rect area{0, 0, 0, 0};
    int32_t voiceLine = -1;
    float repeatDelay = 0.0f;
};

// BackLog ("RESET" | hide, log, zone sprites and four groups of rectangle, hot x, hot y).
int CmdBackLog(CommandContext& context);

}  // namespace tov
