// The backlog view: set-up, the page, the frame-by-frame input and the close.
#include "text/backlog_view.h"

#include <algorithm>
#include <string>

#include "base/host.h"
#include "base/name_table.h"
#include "render/render_state.h"
#include "render/sprite.h"
#include "render/sprite_tree.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/script_state.h"
#include "text/backlog.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace tov {

namespace {

// "バックログ音声選択" in Shift-JIS: the sprite that marks a line with a voice.
constexpr char kVoiceMarkName[] =
    "\x83\x6F\x83\x62\x83\x4E\x83\x8D\x83\x4F\x89\xB9\x90\xBA\x91\x49\x91\xF0";

// The command is called again with the step it left: set-up leads to show, show to page, page to
// input. Input goes back to page when the scroll changed, or to close. Any step value that
// CmdBackLog has no case for, kStepClosed among them, just finishes the command.
constexpr int kStepSetUp = 0, kStepShow = 1, kStepPage = 2, kStepInput = 3, kStepClose = 999,
              kStepClosed = 990;
// In scroll units, 10 to a record: a page step of 130 moves 13 records. kRepeatDelay is counted
// down by the frame timer's speed in holdScroll.
constexpr float kPage = 130.0f, kLine = 10.0f, kRepeatDelay = 30.0f;

// The first four values index zoneRect, zoneHotX and zoneHotY, so their order must match the order
// of the script's four argument groups. kMiddle has no entry there and must be handled before any
// indexing.
enum Zone { kTop = 0, kBottom = 1, kUpper = 2, kLower = 3, kMiddle = 4 };

// The mode bit of colour-scaled drawing, and the colour mode of a sprite without an image.
constexpr uint32_t kModeColourScaled = 0x10;
constexpr uint32_t kModeColour = 5;

// Reads all the arguments before it touches the cursor, the status or a sprite, so a failed call
// leaves the screen as it was. Success moves the step on to kStepShow.
int setUp(CommandContext& context, TextState& text, BacklogView& v) {
    ScriptState& st = context.script;
    RenderState& r = *context.render;
    std::string hide, log, zone;
    if (!GetArgRaw(st, hide, 64)) return kCommandFailed;
    if (compareNames(hide.c_str(), "RESET") == 0) {
        text.backlog.clear();
        return kCommandFinished;
    }
    // Starts from a fresh state, so that pageShown, voiceLine and the repeat delay of an earlier
    // view don't carry over.
    v = BacklogView{};
    v.hide = FindSprite(r, hide.c_str());
    if (!v.hide || !GetArgRaw(st, log, 64)) return kCommandFailed;
    v.log = FindSprite(r, log.c_str());
    // The log sprite must own a text window: page and voiceLines dereference it without a test of
    // their own.
    if (!v.log || !TextWindowOf(v.log) || !GetArgRaw(st, zone, 64)) return kCommandFailed;
    v.zone = FindSprite(r, zone.c_str());
    if (!v.zone) return kCommandFailed;
    for (int i = 0; i < 4; ++i) {
        int32_t rect[4] = {0, 0, 0, 0};
        if (!GetArgRect(st, rect) || !GetArgDecimal(st, &v.zoneHotX[i]) ||
            !GetArgDecimal(st, &v.zoneHotY[i]))
            return kCommandFailed;
        v.zoneRect[i] = Rect{rect[0], rect[1], rect[2], rect[3]};
    }
    // Kept before input starts to swap the zone rectangle and the hot spot by zone; close puts
    // these values back.
    v.keptRect = v.zone->rect;
    v.keptHotX = st.cursorHotX;
    v.keptHotY = st.cursorHotY;
    st.status |= kStatusSelectLocked;
    v.scroll = 0.0f;
    const TextWindow& w = *TextWindowOf(v.log);
    int32_t ox = 0, oy = 0;
    // The sprite's origin plus the window's offset gives client coordinates, which can be compared
    // with the pointer directly.
    SpriteOrigin(r, v.log, &ox, &oy);
    v.area.left = ox + w.left;
    v.area.top = oy + w.top;
    // Only the left three fifths of the text width react to the pointer: a width of 640 gives 384.
    v.area.right = v.area.left + w.width * 3 / 5;
    v.area.bottom = v.area.top + w.height;
    // The mark is optional. Without the sprite, voices can still be replayed, so each use of it
    // tests for null.
    v.voiceMark = FindSprite(r, kVoiceMarkName);
    if (v.voiceMark) {
        HideSprite(r, v.voiceMark);
        SetSpriteRect(r, v.voiceMark, Rect{0, 0, w.width - w.left, w.lineHeight});
    }
    if (TextWindow* m = text.messageWindow) {
        v.keptMessageVisible = m->visible;
        m->visible = 0;
        m->state |= text_state::Repaint;
    }
    st.step = kStepShow;
    return kCommandRunning;
}

// Puts the log sprite in the place of the hide sprite. A log with an image gets the scaling bit
// added to its mode, one without gets its whole mode replaced; close undoes the two cases in the
// same way.
void show(RenderState& r, BacklogView& v) {
    Sprite& log = *v.log;
    if (log.image) {
        log.setColourLevel(128);
        log.mode |= kModeColourScaled;
    } else {
        log.mode = kModeColour;
    }
    HideSprite(r, v.hide);
    ShowSprite(r, v.log);
    v.voiceLine = -1;
}

void page(TextState& text, RenderState& r, BacklogView& v) {
    // Whole records only: a scroll of 37 asks for 3.
    const int32_t asked = static_cast<int32_t>(v.scroll * 0.1f);
    // A scroll that stays within the same record needs no redraw. pageShown lets the first page
    // through, since linesShown starts at 0 and would equal the first request.
    if (v.pageShown && asked == v.linesShown) return;
    MarkSpriteChanged(r, v.log);
    int32_t lines = asked;
    RenderBacklogPage(text.backlog, *TextWindowOf(v.log), text.messageWindow, &lines);
    // The renderer may hand back another count than the one asked for, and the scroll follows it
    // but keeps its fraction. With a scroll of 137, 13 is asked; if 9 comes back, the scroll
    // becomes 97. Otherwise scrolling back would first have to use up the surplus.
    if (lines != asked) v.scroll += static_cast<float>(lines - asked) * kLine;
    v.linesShown = lines;
    v.pageShown = true;
}

void hideMark(RenderState& r, BacklogView& v) {
    if (v.voiceMark) HideSprite(r, v.voiceMark);
    // With -1 the next line under the pointer counts as newly entered.
    v.voiceLine = -1;
}

// Older (up) or newer (down, only while there is something newer), not below 0.
void scrollBy(BacklogView& v, float amount) {
    // At a scroll of 7 a downward step is ignored; at 40 a page down stops at 0 instead of -90.
    if (amount < 0 && v.scroll < kLine) return;
    v.scroll = std::max(0.0f, v.scroll + amount);
}

// The voice lines under the pointer; true when the frame ends here.
bool voiceLines(TextState& text, RenderState& r, ScriptState& st, BacklogView& v) {
    const InputState& in = st.input;
    const TextWindow& w = *TextWindowOf(v.log);
    const bool inside = in.pointerX >= v.area.left && in.pointerX < v.area.right &&
                        in.pointerY >= v.area.top && in.pointerY < v.area.bottom;
    // The height test also guards the division below.
    if (!inside || w.lineHeight <= 0) {
        hideMark(r, v);
        return false;
    }
    const int32_t line = (in.pointerY - v.area.top) / w.lineHeight;
    // A line without a voice leaves voiceLine at -1 through hideMark, so this branch serves a line
    // that was found to have one.
    if (line == v.voiceLine) {
        if (in.buttonsPressed & 1) {
            ReplayBacklogVoice(text, line);
            return true;
        }
        // A button held on a voice line ends the frame, which keeps input from taking it as held
        // scrolling in a zone.
        return (in.buttonsDown & 1) != 0;
    }
    v.voiceLine = line;
    // The area can be higher than the page's records, so the index is checked before the voice
    // table is read.
    if (line >= 0 && line < kBacklogPageLines && text.backlog.voices[line][0] != 0) {
        if (v.voiceMark) {
            HideSprite(r, v.voiceMark);
            // Relative to the sprite, unlike area, which includes the sprite's origin.
            MoveSprite(r, v.voiceMark, v.voiceMark, w.left, line * w.lineHeight + w.top);
            ShowSprite(r, v.voiceMark);
        }
        if (in.buttonsPressed & 1) {
            ReplayBacklogVoice(text, line);
            return true;
        }
        return false;
    }
    hideMark(r, v);
    return false;
}

// For a height of 600 the borders are 96, 240, 360 and 504: 0 to 95 is top, 96 to 239 upper, 240
// to 360 middle, 361 to 504 lower, and more is bottom.
Zone zoneAt(int32_t y, int32_t height) {
    const int32_t b16 = static_cast<int32_t>(0.16 * height);
    const int32_t b40 = static_cast<int32_t>(0.4 * height);
    const int32_t b60 = static_cast<int32_t>(0.6 * height);
    const int32_t b84 = static_cast<int32_t>(0.84 * height);
    if (y < b16) return kTop;
    if (y > b84) return kBottom;
    if (y >= b40 && y <= b60) return kMiddle;
    return y < b40 ? kUpper : kLower;
}

// Held scrolling (a button in a middle zone, or a key): after the repeat delay, 5 units a frame.
void holdScroll(BacklogView& v, ScriptState& st, float direction) {
    const float speed = host().frameTimer.appSpeed;
    // The delay isn't renewed here, so after it has run out each further call scrolls. From 30 at
    // speed 1, the first scroll comes on the 30th held call.
    v.repeatDelay -= speed;
    if (v.repeatDelay > 0) return;
    scrollBy(v, direction * 5.0f * speed);
    st.step = kStepPage;
}

void input(TextState& text, RenderState& r, ScriptState& st, BacklogView& v) {
    const InputState& in = st.input;
    // Voice lines come first: when they claim the frame, buttons, wheel and keys are all passed
    // over.
    if (voiceLines(text, r, st, v)) return;
    if (in.buttonsPressed & 2) {
        st.step = kStepClose;
        return;
    }
    if (in.wheel != 0) {
        // The wheel value is added as it is, so 120 moves 12 records. Unlike scrollBy, a downward
        // turn from below one record goes to 0.
        v.scroll = std::max(0.0f, v.scroll + static_cast<float>(in.wheel));
        st.step = kStepPage;
    } else {
        const Zone zone = zoneAt(in.pointerY, in.clientHeight);
        if (zone == kMiddle) {
            SetSpriteRect(r, v.zone, v.keptRect);
            st.cursorHotX = v.keptHotX;
            st.cursorHotY = v.keptHotY;
        } else {
            SetSpriteRect(r, v.zone, v.zoneRect[zone]);
            st.cursorHotX = static_cast<int16_t>(v.zoneHotX[zone]);
            st.cursorHotY = static_cast<int16_t>(v.zoneHotY[zone]);
        }
        if (in.buttonsPressed & 1) {
            // Compared after the switch, so a click that can't move the page doesn't ask for a
            // redraw.
            const float before = v.scroll;
            switch (zone) {
                case kTop:
                    scrollBy(v, kPage);
                    break;
                case kBottom:
                    scrollBy(v, -kPage);
                    break;
                case kUpper:
                    scrollBy(v, kLine);
                    // Only the single-line zones start the delay; the page zones don't repeat
                    // while held.
                    v.repeatDelay = kRepeatDelay;
                    break;
                case kLower:
                    scrollBy(v, -kLine);
                    v.repeatDelay = kRepeatDelay;
                    break;
                default:
                    break;
            }
            if (v.scroll != before) st.step = kStepPage;
        } else if ((in.buttonsDown & 1) && (zone == kUpper || zone == kLower)) {
            holdScroll(v, st, zone == kUpper ? 1.0f : -1.0f);
        }
    }
    // One key at a time: two pressed together do nothing.
    const uint32_t pressed = in.keysPressed & backlog_key::All;
    using namespace backlog_key;
    if (pressed == Pad5) {
        st.step = kStepClose;
    } else if (pressed == PageUp || pressed == Pad9) {
        scrollBy(v, kPage);
        st.step = kStepPage;
    } else if (pressed == PageDown || pressed == Pad3) {
        // Page down with nothing newer left closes the view: from 40 the first press goes to 0 and
        // the second closes. The plain down keys do nothing there.
        if (v.scroll >= kLine) {
            scrollBy(v, -kPage);
            st.step = kStepPage;
        } else {
            st.step = kStepClose;
        }
    } else if (pressed == Up || pressed == Pad8) {
        scrollBy(v, kLine);
        v.repeatDelay = kRepeatDelay;
        st.step = kStepPage;
    } else if (pressed == Down || pressed == Pad2) {
        if (v.scroll >= kLine) {
            scrollBy(v, -kLine);
            v.repeatDelay = kRepeatDelay;
            st.step = kStepPage;
        }
    } else if (pressed == 0) {
        // Held keys count only in a frame without a new press, so the press's own step isn't
        // doubled. Two keys held together match neither test.
        const uint32_t held = in.keysDown & All;
        if (held == Up || held == Pad8) holdScroll(v, st, 1.0f);
        if (held == Down || held == Pad2) holdScroll(v, st, -1.0f);
    }
}

// Gives back what setUp and show changed. The message window gets its former visibility, not
// simply a visible one, since it may have been hidden before the view opened.
int close(TextState& text, RenderState& r, ScriptState& st, BacklogView& v) {
    text.voices->stopVoice();
    st.status &= ~kStatusSelectLocked;
    Sprite& log = *v.log;
    log.setColourLevel(0);
    if (log.image)
        log.mode &= ~kModeColourScaled;
    else
        log.mode = 0;
    ShowSprite(r, v.hide);
    HideSprite(r, v.log);
    if (v.voiceMark) HideSprite(r, v.voiceMark);
    SetSpriteRect(r, v.zone, v.keptRect);
    st.cursorHotX = v.keptHotX;
    st.cursorHotY = v.keptHotY;
    if (TextWindow* m = text.messageWindow) {
        m->visible = v.keptMessageVisible;
        m->state |= text_state::Repaint;
    }
    MarkSpriteChanged(r, v.log);
    st.step = kStepClosed;
    return kCommandFinished;
}

}  // namespace

int CmdBackLog(CommandContext& context) {
    ScriptState& st = context.script;
    if (!context.render || !context.text) return kCommandFailed;
    TextState& text = *context.text;
    RenderState& r = *context.render;
    BacklogView& v = text.backlogView;
    // Set-up runs before the log test below, because the view's sprites aren't looked up until
    // then.
    if (st.step == kStepSetUp) return setUp(context, text, v);
    // The sprites may have gone while the view waited (a script reset): it closes quietly.
    if (!v.log || !TextWindowOf(v.log)) return kCommandFinished;
    switch (st.step) {
        case kStepShow:
            show(r, v);
            st.step = kStepPage;
            return kCommandRunning;
        case kStepPage:
            page(text, r, v);
            st.step = kStepInput;
            return kCommandRunning;
        case kStepInput:
            input(text, r, st, v);
            // Closes in the same call that asked for it, so no further frame of the view comes
            // between.
            if (st.step == kStepClose) return close(text, r, st, v);
            return kCommandRunning;
        case kStepClose:
            return close(text, r, st, v);
        default:
            return kCommandFinished;
    }
}

}  // namespace tov
