// The text-window commands (SetSprMsg, SetSprText, the marks, ClearMessage, SprWriteText,
// SetSprTextFontFlag), the message commands (Text, Return, Page, Hit, Wait) with their click and
// auto-mode waits, and the installation of the text subsystem.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/host.h"
#include "config/text_scan.h"
#include "render/render_state.h"
#include "render/sprite_tree.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "text/backlog_commands.h"
#include "text/backlog_view.h"
#include "text/glyph_render.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace tov {

namespace {

constexpr uint32_t kDefaultTextColour = 0xFFFFFF;

TextWindow* messageWindow(const CommandContext& context) {
    return context.text ? context.text->messageWindow : nullptr;
}

// Clearing must also zero autoTextLength: AutoWaitPending subtracts it from the revealed count. A
// stale 40 set against a freshly emptied window would go below zero and wrap in the unsigned
// arithmetic.
void clearWindow(TextWindow& w) {
    ClearText(w);
    if (w.textState && w.textState->script) w.textState->script->autoTextLength = 0;
}

// A frame time of zero or less, as before any frame has been timed, becomes about 16.67 ms, so
// callers can divide by the result.
float frameMs() {
    const float ms = host().frameTimer.frameMs;
    return ms > 0 ? ms : 1000.0f / 60.0f;
}

// The auto-mode delay: 1 while it runs, 0 when it has run out (always 1 outside auto mode).
int AutoWaitPending(ScriptState& st, TextWindow* w) {
    // Only mode 2 counts down. Every poll in another mode puts the timer back to -1, so auto mode
    // switched on in the middle of a wait starts with a full delay.
    if (st.skipMode != 2) {
        st.autoTimer = -1.0f;
        return 1;
    }
    // -1 means the countdown has not been started. The delay is worked out once per wait, and
    // later polls only count it down.
    if (st.autoTimer == -1.0f) {
        const float fm = frameMs();
        if (w) {
            // Counts what was revealed since the last auto-mode wait, leaving out one line end per
            // line. With 40 new, an autoWait of 50 and 16.67 ms frames, the delay is 40 x 50 / 2 =
            // 1000 ms, stored as about 60 frames.
            const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(w->shown) - w->lineIndex -
                                                     st.autoTextLength);
            st.autoTimer = static_cast<float>((n * st.autoWait) / 2) / fm;
            const float low = static_cast<float>(st.autoMin) / fm;
            const float high = static_cast<float>(st.autoMax) / fm;
            if (st.autoTimer < low) st.autoTimer = low;
            // The upper limit is applied last, so it wins if a script sets autoMin above autoMax.
            if (st.autoTimer > high) st.autoTimer = high;
        } else {
            st.autoTimer = (static_cast<float>(st.autoMin) +
                            static_cast<float>(st.autoMax - st.autoMin) / 2.0f) /
                           fm;
        }
    }
    // The timer is in frames and loses appSpeed at each poll, so a wait must poll it only once per
    // pass. It goes on falling while a voice plays; if the voice outlasts it, the wait ends at the
    // first poll after the voice stops.
    st.autoTimer -= host().frameTimer.appSpeed;
    if (w && st.ports.messageWindow->voicePlaying()) return 1;
    if (st.autoTimer > 0.0f) return 1;
    st.autoTimer = -1.0f;
    // Remembers how much had been revealed, so that the next wait on the same page is timed by the
    // newer text alone.
    if (w) st.autoTextLength = static_cast<int32_t>(w->shown) - w->lineIndex;
    return 0;
}

// Returns 1 to keep waiting and 0 to go on. Skipping and a seen click are tested before the auto
// timer, so neither starts nor advances it. ClickSeen is only read here; each caller clears it
// once its wait is over, or the same click would end the next wait too.
int ClickWait(ScriptState& st, TextWindow* w) {
    if (st.skipMode & 1) return 0;
    if (w && (w->state & text_state::ClickSeen)) return 0;
    if (AutoWaitPending(st, w) == 0) return 0;
    return ReadSkipActive(st) ? 0 : 1;
}

// Unlike ClickWait, this ignores both skip mode and the auto timer: a click or an active read skip
// is needed to end it.
int ClickOnlyWait(ScriptState& st, TextWindow* w) {
    if (w && (w->state & text_state::ClickSeen)) return 0;
    return ReadSkipActive(st) ? 0 : 1;
}

bool fastText(const ScriptState& st) {
    return (st.input.keysDown & kKeyFastText) || (st.skipMode & 1) || ReadSkipActive(st);
}

// SetSprMsg and SetSprText: message is true for the message window.
int setTextWindow(CommandContext& context, bool message) {
    ScriptState& st = context.script;
    if (!context.render || !context.text) return kCommandFailed;
    TextState& text = *context.text;
    std::string name, face;
    int32_t x = 0, y = 0, size = 0;
    // Arguments are taken in script order, so these reads cannot be rearranged. The five here are
    // required; all that follow have defaults.
    if (!GetArgRaw(st, name, 64) || !GetArgDecimal(st, &x) || !GetArgDecimal(st, &y) ||
        !GetArgString(st, face, 256) || !GetArgDecimal(st, &size)) {
        return kCommandFailed;
    }
    Sprite* sprite = FindSprite(*context.render, name.c_str());
    if (!sprite) return kCommandFailed;
    int32_t width = 0, height = 0;
    const bool haveWidth = GetArgDecimal(st, &width) != 0;
    // The height is read only after a width was found. A width without a height is discarded, and
    // both are then derived from the sprite.
    const bool haveHeight = haveWidth && GetArgDecimal(st, &height) != 0;
    if (!haveWidth || !haveHeight) {
        // The sprite less the margin on both sides, worked out wide: a script may give any
        // offset, and the window keeps the sizes it can have.
        auto less = [](int32_t whole, int32_t margin) {
            const int64_t v = int64_t{whole} - 2 * int64_t{margin};
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        // A sprite 640 wide with x = 20 gives 640 - 2 x 20 = 600.
        width = less(sprite->width(), x);
        height = less(sprite->height(), y);
    }
    std::string keywords;
    uint32_t flags = font_flag::Proportional;
    // A keyword argument replaces the default outright: one that names no known keyword gives 0,
    // not Proportional.
    if (GetArgRaw(st, keywords, 64)) flags = ParseFontFlags(keywords.c_str());
    uint32_t textColour = kDefaultTextColour, shadowColour = 0, frameColour = 0;
    // The default is assigned again on failure, so the colour does not depend on what a failed
    // read leaves in the variable.
    if (!GetArgHex(st, &textColour)) textColour = kDefaultTextColour;
    if (!GetArgHex(st, &shadowColour)) shadowColour = 0;
    if (!GetArgHex(st, &frameColour)) frameColour = 0;
    int32_t lineHeight = 0;
    if (!GetArgDecimal(st, &lineHeight)) lineHeight = 0;

    // A sprite that already has a text window keeps it and has it set up again, so repeating the
    // command does not add a second one.
    TextWindow* w = TextWindowOf(sprite);
    if (!w) {
        w = text.newWindow();
        if (!w) return kCommandFailed;
    }
    if (!InitTextWindow(*w, x, y, width, height, sprite)) return kCommandFailed;
    // A plain text window takes the script's flags as they are, and leaves the message window and
    // the FontFlag variable alone.
    if (!message) {
        SetTextFont(*w, size, size, face.c_str(), flags, textColour, shadowColour, frameColour,
                    lineHeight);
        return kCommandFinished;
    }
    if (TextWindow* current = text.messageWindow) {
        // The PlayerBits in use carry over from the current message window and override the
        // script's; the remaining bits come from the script.
        flags = (flags & ~font_flag::PlayerBits) | (current->fontFlags & font_flag::PlayerBits);
        SetTextFont(*w, size, size, face.c_str(), flags, textColour, shadowColour, frameColour,
                    lineHeight);
        text.messageWindow = w;
        return kCommandFinished;
    }
    // With no message window yet, the PlayerBits come from the FontFlag system variable. A
    // negative value or one of another type is ignored, which leaves the script's bits in force.
    if (VariableRecord* v = st.systemVariables.lookup("FontFlag", 1)) {
        const uint32_t value = static_cast<uint32_t>(v->value.i);
        if (!(value & 0x80000000u) && (v->value.type == kTypeInt || v->value.type == kTypeFlag)) {
            flags = (flags & ~font_flag::PlayerBits) | (value & font_flag::PlayerBits);
        }
    }
    SetTextFont(*w, size, size, face.c_str(), flags, textColour, shadowColour, frameColour,
                lineHeight);
    text.messageWindow = w;
    // Stores the bits just settled on, so the variable exists from the first message window
    // onwards. They come from the local flags, not from what the window ended up with.
    SetIntVar(st, st.systemVariables, "FontFlag",
              static_cast<int32_t>(flags & font_flag::PlayerBits));
    return kCommandFinished;
}

int CmdSetSprMsg(CommandContext& context) {
    return setTextWindow(context, true);
}
int CmdSetSprText(CommandContext& context) {
    return setTextWindow(context, false);
}

int setMark(CommandContext& context, bool hit) {
    ScriptState& st = context.script;
    TextWindow* w = messageWindow(context);
    if (!w || !context.render) return kCommandFailed;
    std::string name, option;
    if (!GetArgRaw(st, name, 64)) return kCommandFailed;
    Sprite* sprite = FindSprite(*context.render, name.c_str());
    if (!sprite) return kCommandFailed;
    // Any option text containing TEXTPOS makes the mark follow the text. Without it the bit is
    // cleared below, so repeating the command without the option pins the mark again.
    const bool follows = GetArgRaw(st, option, 64) && findTextNoCase(option.c_str(), "TEXTPOS");
    const uint32_t bit = hit ? text_state::HitFollows : text_state::PageFollows;
    (hit ? w->hitMark : w->pageMark) = sprite;
    if (follows)
        w->state |= bit;
    else
        w->state &= ~bit;
    return kCommandFinished;
}

int CmdSetMsgHit(CommandContext& context) {
    return setMark(context, true);
}
int CmdSetMsgPage(CommandContext& context) {
    return setMark(context, false);
}

int CmdClearMessage(CommandContext& context) {
    if (TextWindow* w = messageWindow(context)) clearWindow(*w);
    return kCommandFinished;
}

int CmdSprWriteText(CommandContext& context) {
    ScriptState& st = context.script;
    if (!context.render) return kCommandFailed;
    std::string name, text;
    if (!GetArgString(st, name, 261)) return kCommandFailed;
    TextWindow* w = TextWindowOf(FindSprite(*context.render, name.c_str()));
    if (!w) return kCommandFailed;
    ClearText(*w);
    // With no text argument the command has already done its work: the window is left empty and
    // this counts as success.
    if (!GetArgString(st, text, 261)) return kCommandFinished;
    // Each piece is a line of its own: the stop that ends a piece becomes a line end that the
    // reveal below passes over, so that every line shows.
    auto joinPiece = [&] {
        if (w->length > 0 && w->buffer[w->length - 1] == kStop) {
            w->buffer[w->length - 1] = kPendingLineEnd;
        }
    };
    // The text is split at a written backslash and n, two characters. For "A\nB", A is appended
    // first; before B goes in, the stop after A becomes a pending line end, so both lie in one run
    // for ShowAllText.
    size_t from = 0;
    for (;;) {
        const char* rest = text.c_str() + from;
        const char* split = findTextNoCase(rest, "\\n");
        if (!split) break;
        const std::string piece(rest, static_cast<size_t>(split - rest));
        joinPiece();
        // An empty piece adds its line end directly. "A\n\nB" thus ends up as A, two line ends,
        // then B, with a blank line between. One byte of the buffer is kept spare, and a blank
        // line that would take it is dropped.
        if (piece.empty()) {
            if (w->length + 1 < w->capacity) {
                w->buffer[w->length++] = kPendingLineEnd;
            }
        } else {
            AppendText(*w, piece.c_str());
        }
        from = static_cast<size_t>(split - text.c_str()) + 2;
    }
    // Text that ends in a split has nothing left here, so its last piece keeps its stop and no
    // blank line is added.
    if (from < text.size()) {
        joinPiece();
        AppendText(*w, text.c_str() + from);
    }
    ShowAllText(*w);
    return kCommandFinished;
}

int CmdSetSprTextFontFlag(CommandContext& context) {
    ScriptState& st = context.script;
    if (!context.render) return kCommandFailed;
    std::string name, keywords;
    if (!GetArgRaw(st, name, 64)) return kCommandFailed;
    Sprite* sprite = FindSprite(*context.render, name.c_str());
    TextWindow* w = TextWindowOf(sprite);
    if (!w || !GetArgRaw(st, keywords, 64)) return kCommandFailed;
    w->fontFlags = ParseFontFlags(keywords.c_str());
    // Must follow the change of flags: an anti-aliasing bit just set needs the coverage maps, and
    // is taken away again if they cannot be had.
    PrepareGlyphWork(*w);
    if (sprite->shown) ShowSprite(*context.render, sprite);
    return kCommandFinished;
}

// The message commands.

int CmdText(CommandContext& context) {
    ScriptState& st = context.script;
    TextWindow* w = messageWindow(context);
    if (!w || st.step > 10) return kCommandFinished;
    // The command is called again while it returns kCommandRunning, and st.step says where to
    // resume. Results of TypeText and NewLine are stored straight into st.step, so the kReveal
    // values double as case labels here and cannot be renumbered alone. Steps 0 and 1 type, 3 and
    // 4 wait at a hit mark, 5 and 6 at a page mark, and 7 clears the page.
    switch (st.step) {
        case 0:
        case 1:
            if (!fastText(st)) {
                st.step = TypeText(*w);
                return kCommandRunning;
            }
            // Fast text fills line after line within one call. The loop goes on only while
            // TypeText reports kRevealRoom and NewLine then reports kRevealRunning; any other
            // result ends it and stands as the next step.
            for (;;) {
                st.step = TypeText(*w);
                if (st.step != kRevealRoom) break;
                st.step = NewLine(*w, 0);
                if (st.step != kRevealRunning) break;
            }
            if (st.step != kRevealStop) return kCommandRunning;
            // At a stop, skip mode or read skip jumps to step 7 and clears the page without a
            // wait. The fast-text key alone does not: the stop's own step is then taken on the
            // next call.
            if (!(st.skipMode & 1) && !ReadSkipActive(st)) return kCommandRunning;
            st.step = 7;
            return kCommandRunning;
        case 3:
            // The mark is shown once on entry; step 4 is the part that is polled.
            ShowHitMark(*w);
            st.step = 4;
            [[fallthrough]];
        case 4:
            // Holding the fast-text key passes a hit wait, though not the page wait in step 6.
            if (!(st.input.keysDown & kKeyFastText) && ClickWait(st, w)) return kCommandRunning;
            st.step = NewLine(*w, 0);
            HideHitMark(*w);
            w->state &= ~text_state::ClickSeen;
            return kCommandRunning;
        case 5:
            ShowPageMark(*w);
            st.step = 6;
            [[fallthrough]];
        case 6:
            if (ClickWait(st, w)) return kCommandRunning;
            st.step = 7;
            HidePageMark(*w);
            w->state &= ~text_state::ClickSeen;
            return kCommandRunning;
        case 7:
            // Step 8 has no case of its own, so a further call would finish without clearing
            // again.
            st.step = 8;
            clearWindow(*w);
            return kCommandFinished;
        case 10:
            st.step = TypeText(*w);
            return st.step == kRevealDone ? kCommandFinished : kCommandRunning;
        default:
            return kCommandFinished;
    }
}

int CmdReturn(CommandContext& context) {
    ScriptState& st = context.script;
    TextWindow* w = messageWindow(context);
    switch (st.step) {
        case 0:
            if (!w) return kCommandFinished;
            if (PageHasRoom(*w) == kRevealRoom) {
                // If a click button or key was already down, the fast-text key is set as though
                // pressed, so fastText holds for a Text command that runs before the input is read
                // afresh.
                if ((st.input.buttonsBefore & 1) ||
                    (st.input.keysBefore & (kKeyClickA | kKeyClickB))) {
                    st.input.keysDown |= kKeyFastText;
                }
                NewLine(*w, 1);
                return kCommandFinished;
            }
            // The page is full, so the line break gives way to a page wait, and step 7 then clears
            // the window.
            ShowPageMark(*w);
            st.step = 6;
            return kCommandRunning;
        case 6:
            // The window is looked up on every call, so it may have gone since the mark was shown;
            // the command then just finishes.
            if (!w) return kCommandFinished;
            if (ClickWait(st, w)) return kCommandRunning;
            st.step = 7;
            HidePageMark(*w);
            w->state &= ~text_state::ClickSeen;
            return kCommandRunning;
        case 7:
            st.step = 8;
            if (w) clearWindow(*w);
            return kCommandFinished;
        default:
            return kCommandFinished;
    }
}

int CmdPage(CommandContext& context) {
    ScriptState& st = context.script;
    TextWindow* w = messageWindow(context);
    switch (st.step) {
        case 0:
            // An empty page needs no wait. Otherwise the first poll happens in this same call, so
            // an active skip ends the command at once.
            if (!w || w->length == 0) return kCommandFinished;
            ShowPageMark(*w);
            st.step = 6;
            [[fallthrough]];
        case 6:
            if (!w) return kCommandFinished;
            if (ClickWait(st, w)) return kCommandRunning;
            HidePageMark(*w);
            w->state &= ~text_state::ClickSeen;
            st.step = 8;
            clearWindow(*w);
            return kCommandFinished;
        case 7:
            st.step = 8;
            if (w) clearWindow(*w);
            return kCommandFinished;
        default:
            return kCommandFinished;
    }
}

int CmdHit(CommandContext& context) {
    ScriptState& st = context.script;
    TextWindow* w = messageWindow(context);
    // A missing window is an error only at the start; if it goes away during the wait, the command
    // ends normally.
    if (!w) return st.step == 0 ? kCommandFailed : kCommandFinished;
    if (st.step == 0) {
        ShowHitMark(*w);
        st.step = 3;
    }
    if (ClickWait(st, w)) return kCommandRunning;
    HideHitMark(*w);
    w->state &= ~text_state::ClickSeen;
    // The text stays and no line is begun, unlike Page and Wait, which clear the window.
    return kCommandFinished;
}

int CmdWait(CommandContext& context) {
    ScriptState& st = context.script;
    TextWindow* w = messageWindow(context);
    if (!w) return st.step == 0 ? kCommandFailed : kCommandFinished;
    if (st.step == 7) {
        st.step = 8;
        clearWindow(*w);
        return kCommandFinished;
    }
    if (st.step == 0) {
        ShowPageMark(*w);
        st.step = 3;
    }
    // Auto mode and skip mode do not end this wait, as ClickOnlyWait looks at neither.
    if (ClickOnlyWait(st, w)) return kCommandRunning;
    HidePageMark(*w);
    w->state &= ~text_state::ClickSeen;
    st.step = 8;
    clearWindow(*w);
    return kCommandFinished;
}

}  // namespace

// The message window as the interpreter sees it.
bool MessageWindowLink::present() const {
    // Callers must check this before appendText, clearText, setVisible, clickSeen or setClickSeen,
    // which use the pointer unchecked. revealedCount and voicePlaying cope with no window.
    return text_.messageWindow != nullptr;
}
const char* MessageWindowLink::appendText(const char* text) {
    const char* p = AppendText(*text_.messageWindow, text);
    // Null tells the caller that nothing was taken, so a loop feeding the rest of the text can
    // stop instead of retrying the same position.
    return (p && p != text) ? p : nullptr;
}
void MessageWindowLink::clearText() {
    clearWindow(*text_.messageWindow);
}
void MessageWindowLink::setVisible(bool visible) {
    TextWindow& w = *text_.messageWindow;
    w.visible = visible ? 1 : 0;
    // Makes ChangedTextArea report the whole area although no text changed. DrawTextWindow returns
    // early for a hidden window without clearing the bit, so it is still set when the window is
    // shown again.
    w.state |= text_state::Repaint;
}
bool MessageWindowLink::clickSeen() const {
    return (text_.messageWindow->state & text_state::ClickSeen) != 0;
}
void MessageWindowLink::setClickSeen(bool seen) {
    TextWindow& w = *text_.messageWindow;
    if (seen)
        w.state |= text_state::ClickSeen;
    else
        w.state &= ~text_state::ClickSeen;
}
int32_t MessageWindowLink::revealedCount() const {
    const TextWindow* w = text_.messageWindow;
    // The same count that AutoWaitPending uses: what is revealed, less one line end per line.
    return w ? static_cast<int32_t>(w->shown) - w->lineIndex : 0;
}
bool MessageWindowLink::voicePlaying() const {
    return text_.messageWindow && text_.voice->voicePlaying();
}

// The port is static, so the reference stays valid for the whole run. It never reports a voice,
// and so never prolongs an auto-mode wait.
VoicePort& nullVoice() {
    struct NoVoice final : VoicePort {
        bool voicePlaying() const override { return false; }
    };
    static NoVoice port;
    return port;
}

// What a text window puts into its sprite.
void TextSpriteContent::addDirty(Sprite& sprite, Rect& dirty, int32_t ox, int32_t oy) {
    TextWindow* w = TextWindowOf(&sprite);
    if (!w || !(sprite.flags & sprite_flag::TextSprite)) return;
    const Rect changed = ChangedTextArea(*w);
    if (isEmpty(changed)) return;
    // The area is relative to the sprite and is moved by its position and the parent offset. Only
    // drawing records the text as drawn, so this has to be asked before draw.
    unionRectOffset(dirty, sprite.x + ox, sprite.y + oy, changed);
}
int TextSpriteContent::draw(Sprite& sprite, int32_t ox, int32_t oy, const Rect* clip) {
    TextWindow* w = TextWindowOf(&sprite);
    return w ? DrawTextWindow(*w, clip, ox, oy) : 1;
}
int TextSpriteContent::restore(Sprite& sprite) {
    TextWindow* w = TextWindowOf(&sprite);
    if (!w) return 1;
    // The lost surface held the earlier lines too, so the whole area has to count as changed.
    w->state |= text_state::Repaint;
    return RestoreGlyphWork(*w, 1);
}
int TextSpriteContent::area(Sprite& sprite, Rect* out) {
    TextWindow* w = TextWindowOf(&sprite);
    if (!w) return 0;
    // Relative to the sprite, with right and bottom exclusive. out may be null when the caller
    // only asks whether there is a text window.
    if (out) *out = Rect{w->left, w->top, w->left + w->width, w->top + w->height};
    return 1;
}
int TextSpriteContent::nextCharPosition(Sprite& sprite, int32_t* x, int32_t* y) {
    TextWindow* w = TextWindowOf(&sprite);
    if (!w) return 0;
    MarkPosition(*w, x, y);
    return 1;
}
void TextSpriteContent::release(const FreedSprites& freed) {
    FreeTextAttachments(text_, freed);
}

void InstallTextSubsystem(TextState& text, ScriptState& script, RenderState& render) {
    struct Handler {
        const char* name;
        CommandHandler handler;
    };
    static const Handler kHandlers[] = {
        {"Text", CmdText},
        {"Return", CmdReturn},
        {"Page", CmdPage},
        {"Hit", CmdHit},
        {"Wait", CmdWait},
        {"SetSprMsg", CmdSetSprMsg},
        {"SetSprText", CmdSetSprText},
        {"SetMsgHit", CmdSetMsgHit},
        {"SetMsgPage", CmdSetMsgPage},
        {"ClearMessage", CmdClearMessage},
        {"SprWriteText", CmdSprWriteText},
        {"SetSprTextFontFlag", CmdSetSprTextFontFlag},
        {"SetBackLog", CmdSetBackLog},
        {"BackLog", CmdBackLog},
        {"UnRag", CmdUnRag},
    };
    for (const Handler& h : kHandlers) script.commands.SetCommandHandler(h.name, h.handler);
    script.textCommand = nullptr;

    // These pointers are kept, not copies: clearing a window reaches the script through them, and
    // drawing and the marks reach the renderer. Both objects must outlive the text state's use.
    text.script = &script;
    text.render = &render;
    // A backlog that is already set up is kept, so installing again does not start it afresh.
    if (!text.backlog.ready()) text.backlog.init();
    // The script and the renderer now point into the text state, which must stay at its address
    // while either uses its port.
    script.ports.messageWindow = &text.messageLink;
    render.ports.content = &text.spriteContent;
}

}  // namespace tov
