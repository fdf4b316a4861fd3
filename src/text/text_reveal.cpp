// Revealing laid-out text at the message speed, line ends, page room and clearing the page.
#include <cstring>

#include "base/host.h"
#include "base/sjis.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace tov {

namespace {

// More characters than any page holds: a speed factor gone wild must not spin here.
constexpr int32_t kMaxCountPerCall = 1 << 16;

// Ends the current backlog line without adding text to it. Windows other than the message window
// are dropped here, so the reveal functions can call it without asking first.
void endBacklogLine(const TextWindow& w) {
    if (IsMessageWindow(w)) BacklogNote(w, nullptr, 0, true);
}

// Notes the bytes from `from` up to but not including `to`. With an empty range only a wanted line
// end is passed on; an empty range without one notes nothing.
void noteBacklog(const TextWindow& w, uint32_t from, uint32_t to, bool endLine) {
    if (!IsMessageWindow(w)) return;
    if (to > from)
        BacklogNote(w, w.buffer.get() + from, to - from, endLine);
    else if (endLine)
        BacklogNote(w, nullptr, 0, true);
}

// The number of characters this call reveals, or 0 when the typing timer says not yet.
int32_t revealCount(TextWindow& w, int32_t speed) {
    // Speed 1 bypasses the timer: one character per call, whatever the frame took, and typeTimer
    // stays as it was.
    if (speed == 1) return 1;
    const float appSpeed = host().frameTimer.appSpeed;
    w.typeTimer -= appSpeed;
    if (w.typeTimer >= 0) return 0;
    // Above 1 the speed is the wait per character, below 0 the number of characters per unit of
    // time. At appSpeed 1, speed 3 takes the timer 0, -1, then +3 to 2 and reveals one character
    // every third call; speed -4 reveals four on each call. Speed 0 must not get here, as it would
    // count nothing; TypeText handles it before.
    const float step = speed > 1 ? static_cast<float>(speed) : 1.0f;
    const int32_t per = speed > 1 ? 1 : -speed;
    w.typeTimer += step;
    int32_t count = per;
    // A slow frame is made up for in one call: speed -4 with appSpeed 2.5 goes from 0 to -2.5, and
    // three steps bring it to 0.5 with a count of 12.
    while (w.typeTimer < 0 && count < kMaxCountPerCall) {
        w.typeTimer += step;
        count += per;
    }
    // Time still owed when the cap ended the loop is dropped, or the next calls would run into the
    // cap again.
    if (w.typeTimer < 0) w.typeTimer = 0;
    return count;
}

}  // namespace

bool IsMessageWindow(const TextWindow& w) {
    return w.textState && w.textState->messageWindow == &w;
}

bool ShowTextAtOnce(const TextWindow& w) {
    const ScriptState* script = w.textState ? w.textState->script : nullptr;
    if (!script) return false;
    const int32_t mode = script->skipMode;
    return mode == 1 || mode == 3 || ReadSkipActive(*script);
}

// Reveals up to revealCount characters and stops early where the player or the page has to be
// waited for. Speed 0 means everything at once and goes to ShowAllText; a missing script, the
// fast-text key and a seen click all lead there.
int TypeText(TextWindow& w) {
    if (!w.buffer) return kRevealDone;
    if (ShowTextAtOnce(w)) return ShowAllText(w);
    const ScriptState* script = w.textState ? w.textState->script : nullptr;
    int32_t speed = script ? script->messageSpeed : 0;
    if (script && (script->input.keysDown & kKeyFastText)) speed = 0;
    const TextWindow* message = w.textState ? w.textState->messageWindow : nullptr;
    // The click is looked up on the message window, not on w, so it also completes text being
    // typed in another window of the same text state.
    if (message && (message->state & text_state::ClickSeen)) speed = 0;
    if (speed == 0) return ShowAllText(w);
    const int32_t count = revealCount(w, speed);
    char* b = w.buffer.get();
    for (int32_t round = 0; round < count; ++round) {
        if (w.shown >= w.length) return kRevealDone;
        // A pending line end uses up a round of its own. It is rewritten to 0, so from then on the
        // buffer shows it as a revealed line end.
        if (b[w.shown] == kPendingLineEnd) {
            b[w.shown] = 0;
            ++w.lineIndex;
            w.lineChars = 0;
            ++w.shown;
            endBacklogLine(w);
            continue;
        }
        const char revealed = b[w.shown];
        // Both bytes of a Shift-JIS character are revealed together. A lead byte that is the last
        // byte laid out counts as one, which keeps shown from passing length.
        const uint32_t size =
            (isLeadByte(static_cast<uint8_t>(revealed)) && w.shown + 1 < w.length) ? 2 : 1;
        if (IsMessageWindow(w) && revealed != 0) BacklogNote(w, b + w.shown, size, false);
        w.shown += size;
        w.lineChars = static_cast<int16_t>(w.lineChars + size);
        if (w.shown >= w.length) {
            if (w.shown == w.length && b[w.shown - 1] == 0) {
                ++w.lineIndex;
                w.lineChars = 0;
            }
            return kRevealDone;
        }
        const char next = b[w.shown];
        // The stop byte is not consumed: shown stays on it.
        if (next == kStop) return kRevealStop;
        if (next != 0) {
            if (revealed != 0) {
                w.state &= ~(text_state::PageStart | text_state::LineEmpty);
            } else {
                ++w.lineIndex;
                w.lineChars = 0;
                endBacklogLine(w);
            }
            continue;
        }
        uint32_t zeros = 0;
        while (w.shown + zeros < w.length && b[w.shown + zeros] == 0) ++zeros;
        // A stop after the line ends is always waited for, also after a line of one byte:
        // answering "all shown" there would leave the stop behind, never revealed.
        if (w.shown + zeros < w.length && b[w.shown + zeros] == kStop) return kRevealStop;
        // A line with a character in it waits at its end, a one-byte line too; only a line end
        // that was itself revealed (an empty line) is passed over.
        if (w.lineChars > 1 || revealed != 0) {
            // shown and lineIndex stay at the end of the line; NewLine takes the step. With rows 4
            // and lineIndex 1, one line end gives 2 < 4 and room, while three give 4 and a stop.
            return (w.lineIndex + static_cast<int32_t>(zeros) < w.rows) ? kRevealRoom : kRevealStop;
        }
        w.state |= text_state::LineEmpty;
        w.lineIndex = static_cast<int16_t>(w.lineIndex + zeros + 1);
        // When the zeros run to the end of the text, one is left over, so the next round reveals
        // it and leaves through the kRevealDone branch.
        w.shown = (w.shown + zeros < w.length) ? w.shown + zeros : w.length - 1;
        w.lineChars = 0;
        endBacklogLine(w);
    }
    return kRevealRunning;
}

// Finishes the current line and goes on through pending line ends, until a stop byte, a 0 line end
// or the end of the text. Rows are not compared here.
int ShowAllText(TextWindow& w) {
    if (!w.buffer) return kRevealDone;
    char* b = w.buffer.get();
    // Goes back to the start of the current line: shown 12 with lineChars 4 gives p 8 and already
    // 4. If lineChars exceeds shown, the unsigned result wraps past length and the scan starts at
    // shown instead.
    uint32_t p = w.shown - static_cast<uint32_t>(w.lineChars);
    if (w.lineChars < 0 || p > w.length) p = w.shown;
    // TypeText has already sent these bytes to the backlog, so they are left out below and the
    // line is not recorded twice.
    uint32_t already = static_cast<uint32_t>(w.lineChars > 0 ? w.lineChars : 0);
    for (;;) {
        uint32_t q = p;
        while (q < w.length && b[q] != 0 && b[q] != kPendingLineEnd && b[q] != kStop) {
            q += (isLeadByte(static_cast<uint8_t>(b[q])) && q + 1 < w.length) ? 2 : 1;
        }
        if (q < w.length && b[q] == kPendingLineEnd) {
            b[q] = 0;
            ++w.lineIndex;
            w.lineChars = static_cast<int16_t>(q - p);
            if (q > p) noteBacklog(w, p + already, q, true);
            already = 0;
            p = q + 1;
            continue;
        }
        if (q < w.length && b[q] == kStop) {
            w.shown = q;
            w.lineChars = static_cast<int16_t>(q - p);
            if (q > p) noteBacklog(w, p + already, q, false);
            return kRevealStop;
        }
        break;
    }
    if (p < w.length && b[p] == 0) {
        while (p < w.length && b[p] == 0) {
            ++p;
            ++w.lineIndex;
        }
        already = 0;
    }
    uint32_t e = p;
    while (e < w.length && b[e] != 0) ++e;
    // shown stops on the line end, not behind it, so NewLine finds a 0 there to step over.
    w.shown = e;
    w.lineChars = static_cast<int16_t>(e - p);
    if (w.lineChars != 0) {
        w.state &= ~text_state::LineEmpty;
        noteBacklog(w, p + already, e, false);
    } else {
        w.state |= text_state::LineEmpty;
    }
    return w.shown < w.length ? kRevealRoom : kRevealDone;
}

// Steps over the line end at shown, after writing one there when insert is 1. If no line end is
// there, only the backlog line is closed.
int NewLine(TextWindow& w, int insert) {
    if (!w.buffer) return kRevealDone;
    if (insert == 1) {
        if (w.shown + 1 >= w.capacity) {
            // The line end needs a byte of its own; the buffer grows as the layout would.
            const uint32_t grown = w.capacity + 64;
            auto buffer = std::unique_ptr<char[]>(new (std::nothrow) char[grown + 1]);
            if (!buffer) {
                reportOutOfMemory();
                return kRevealDone;
            }
            std::memset(buffer.get(), 0, grown + 1);
            // The spare last byte need not be copied, since the new buffer was zeroed beyond its
            // capacity too.
            std::memcpy(buffer.get(), w.buffer.get(), w.capacity);
            w.buffer = std::move(buffer);
            w.capacity = grown;
        }
        w.buffer[w.shown] = 0;
        ++w.length;
    }
    if (w.shown < w.length && w.buffer[w.shown] == 0) {
        ++w.lineIndex;
        w.state |= text_state::LineEmpty;
        ++w.shown;
        w.lineChars = 0;
        // The end of the text is answered before the rows are checked, so a last line end on a
        // full page does not clear it.
        if (w.shown >= w.length) {
            endBacklogLine(w);
            return kRevealDone;
        }
        if (w.lineIndex >= w.rows) {
            ClearText(w);
            return kRevealStop;
        }
    }
    endBacklogLine(w);
    return kRevealRunning;
}

int PageHasRoom(const TextWindow& w) {
    // lineIndex counts from 0: with 4 rows, index 2 still has a line below it and index 3 does
    // not.
    return (w.lineIndex + 1 < w.rows) ? kRevealRoom : kRevealStop;
}

// The backlog line is closed first, then the buffer and counters are reset together, because shown
// and length must not point into wiped text.
void ClearText(TextWindow& w) {
    endBacklogLine(w);
    if (w.buffer) std::memset(w.buffer.get(), 0, w.capacity + 1);
    w.length = w.shown = 0;
    w.lineIndex = w.lineChars = 0;
    w.state |= text_state::PageStart | text_state::LineEmpty | text_state::Repaint;
    HideHitMark(w);
    HidePageMark(w);
}

}  // namespace tov
