// The main window's procedure: events, the menu command table and the screen-mode sequences.
#include "sound/sound_state.h"
#include "core/window_proc.h"

#include <cstdio>
#include <string>

#include "base/host.h"
#include "base/message.h"
#include "core/dialogs.h"
#include "core/engine_links.h"
#include "core/menu_ids.h"
#include "core/movie.h"
#include "core/player_dialogs.h"
#include "core/screenshot.h"
#include "core/system_settings.h"
#include "core/variable_editor.h"
#include "render/composition.h"
#include "render/frame_entry.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "text/backlog.h"
#include "text/text_state.h"

namespace tov {

// menuCommand() handles the script's dialog requests under the menu's identifiers and clears
// kDialogShown when the dialog is done. If the numbers or the flag differed, a request would reach
// the wrong case or its flag would stay set.
static_assert(kCmdTextInputDialog == dialog_command::TextInput &&
                  kCmdYesNoBox == dialog_command::YesNoBox &&
                  kCmdAutoModeDialog == dialog_command::AutoMode &&
                  kCmdHeroNameDialog == dialog_command::HeroName &&
                  kDialogShown == kDialogRequested,
              "the script's dialog requests are the game menu's commands");

namespace {

std::string sjis(const char* utf8) {
    return platform::utf8ToSjis(utf8);
}

ScriptState& scriptOf(EngineSystem& e) {
    return e.game.script;
}

// Many menu commands end here: they only set a system variable and do not carry out the change
// themselves.
void setSystemInt(EngineSystem& e, const char* name, int32_t value) {
    SetIntVar(e.game.script, e.game.script.systemVariables, name, value);
}

// A failed mode switch or restore ends the game.
void failScreenMode(EngineSystem& e) {
    askUser(e, "ウィンドウモード変更に失敗しました。", "強制終了します", kMessageOk);
    destroyWindow(e);
}

// The two items work as a pair with exactly one checked. In config.screenMode 1 is the window; any
// other value counts as full screen here.
void markScreenModeItems(EngineSystem& e) {
    const bool window = e.config.screenMode == 1;
    e.menu.check(kCmdWindowMode, window);
    e.menu.check(kCmdFullScreenMode, !window);
}

void screenshotKey(EngineSystem& e) {
    if (e.game.screenCreated) takeScreenshot(e, e.game.screen);
}

// Bit 0x2 of debugFlags switches the debug display, and the counters move only while it is on. The
// bit is read before the switch, so F1 takes effect from the next key.
void debugKey(EngineSystem& e, int key) {
    uint16_t& flags = e.debugFlags;
    auto& c = e.debugCounters;
    const bool display = (flags & 0x2) != 0;
    switch (key) {
        case platform::key::Escape:
            destroyWindow(e);
            break;
        case platform::key::F1:
            flags ^= 0x2;
            break;
        case platform::key::F1 + 1:
            if (display) {
                // The index and the third counter belong to the old selection, so both start again
                // at 0.
                ++c[0];
                c[1] = 0;
                c[2] = 0;
            }
            break;
        case platform::key::F1 + 2:
            if (display) ++c[1];
            break;
        case platform::key::F1 + 3:
            // The counter is unsigned: stepping down from 0 gives 65535. The variable editor puts
            // an index without a record back to 0.
            if (display) --c[1];
            break;
        case platform::key::F1 + 4:
            host().frameTimer.pauseMs = 30;
            break;
        case platform::key::F1 + 5:
            if (display) ++c[2];
            break;
        case platform::key::F1 + 6:
            if (display) --c[2];
            break;
        case platform::key::F1 + 7:
            // The editor is offered for these two values only: 2 opens the system table, 3 the
            // normal one. The flag set with the post is cleared by menuCommand() once the dialog
            // has returned.
            if (display && (c[0] == 2 || c[0] == 3)) {
                e.postCommand(kCmdVariableEditor);
                scriptOf(e).dialogFlags |= kDialogShown;
            }
            break;
        case platform::key::F9:
            DumpBacklog(e.game.text.backlog);
            break;
        case platform::key::F11:
            screenshotKey(e);
            break;
        default:
            break;
    }
}

// The order is mirrored. On activation the display and the volumes come back before activeSignal
// is set; on deactivation the signal is reset first, then input, timing and sound are dealt with.
// Before initialisation only the flag, signal, input and timing are touched.
void activation(EngineSystem& e, bool active) {
    e.appActive = active ? 1 : 0;
    if (active) {
        if (e.initialised) {
            if (!restoreDisplay(e, 0)) {
                askUser(e, "初期化に失敗しました。", "強制終了します", kMessageOk);
                destroyWindow(e);
            }
            RestoreVolumes(e.game.sound);
        }
        if (e.activeSignal) e.activeSignal->set();
    } else {
        if (e.activeSignal) e.activeSignal->reset();
        // A key held while the focus leaves may be released in another window, and its KeyUp would
        // then never arrive here.
        clearInputTables();
        host().frameTimer.timingReset = 1;
        if (e.initialised) MuteAll(e.game.sound);
    }
}

// Alt+Enter: the system key, never a key of the game.
bool isAltEnter(const platform::WindowEvent& ev) {
    return ev.key == platform::key::Return && (ev.modifiers & 0x4) != 0;
}

void closeRequest(EngineSystem& e) {
    // Only an explicit No keeps the game running; any other answer closes it.
    if (askUser(e, "ゲームを終了しますか？", "終了", kMessageYesNo) == platform::kAnswerNo) return;
    destroyWindow(e);
}

// Flips one bit and leaves the others alone: 0x21 with bit 0x20 becomes 0x01. A negative value is
// no set of flags, and the command is then ignored.
void fontFlagCommand(EngineSystem& e, int32_t bit) {
    const int32_t current = MessageFontFlags(e.game.text);
    if (current < 0) return;
    setSystemInt(e, "FontFlag", current ^ bit);
}

// With a cursor sprite the command toggles, and exactly one of the sprite and the system cursor
// gains what the other loses. Without a sprite it can only switch the system cursor on, since
// there would be nothing to show in its place.
void systemCursorCommand(EngineSystem& e) {
    uint32_t& flags = e.config.drawFlags;
    Sprite* sprite = scriptOf(e).cursorSprite;
    if (sprite) {
        const bool on = (flags & kDrawFlagSystemCursor) == 0;
        flags ^= kDrawFlagSystemCursor;
        e.menu.check(kCmdUseSystemCursor, on);
        ShowCursorSprite(e.game.render, sprite, !on);
        showSystemCursor(e, on ? +1 : -1);
        return;
    }
    // Without this test, choosing the item again would raise the display count a second time, and
    // a single lowering would no longer hide the cursor.
    if ((flags & kDrawFlagSystemCursor) == 0) {
        flags |= kDrawFlagSystemCursor;
        e.menu.check(kCmdUseSystemCursor, true);
        showSystemCursor(e, +1);
    }
}

void depthCommand(EngineSystem& e, uint32_t id, int32_t depth) {
    if (e.config.bitCount != depth) {
        setSystemInt(e, "FullScreenBit", depth);
        // In window mode the depth is only recorded, because the window requests carry no depth
        // bit. In full screen the mode has to be applied again at once, and a failure ends the
        // game before the marks change.
        if (e.config.screenMode == 2 && !reapplyScreenMode(e)) {
            failScreenMode(e);
            return;
        }
    }
    // Runs for an unchanged depth too, so exactly the chosen item is checked.
    for (uint32_t item : {kCmdDepth16, kCmdDepth24, kCmdDepth32}) e.menu.check(item, item == id);
}

// The box's texts come with the command, or from the script's dialog exchange when the game
// thread posted it.
void boxCommand(EngineSystem& e, const PostedCommand& c, uint32_t type) {
    // The block holds two terminated strings in a row, the text and then the caption. With "Save?"
    // as the text, the caption begins at byte 5 + 1 = 6. Both go to the box as they are, unlike
    // the texts of askUser(), which are converted first.
    char* block = c.block ? c.block : scriptOf(e).dialog.text;
    const char* text = block;
    const char* caption = text + std::char_traits<char>::length(text) + 1;
    prepareForDialog();
    showSystemCursor(e, +1);
    const int answer = answerBox(e.backend.get(), text, caption, type);
    showSystemCursor(e, -1);
    host().frameTimer.timingReset = 1;
    // The answer goes back in the same block: No empties the text, Yes leaves it as it was. The
    // block must therefore be writable and still exist when the box closes.
    if (type == kMessageYesNo && answer == platform::kAnswerNo) block[0] = 0;
}

}  // namespace

int notAvailable(EngineSystem& e, const char* what) {
    std::fprintf(stderr, "tov: %s is not available in this build yet\n", what);
    if (e.backend && e.backend->kind() == platform::BackendKind::Sdl) {
        std::string text = std::string(what) + " is not available in this build yet.";
        e.backend->messageBox(sjis(text.c_str()), "tov", kMessageInformation);
    }
    return 0;
}

// Works as a nesting count, so each raise needs its own lowering. From -1, a box raises it to 0
// and the cursor shows; lowering it hides the cursor again. If it was already 0, it stays visible
// after the box.
void showSystemCursor(EngineSystem& e, int delta) {
    e.cursorCount += delta;
    if (e.backend) e.backend->setCursorVisible(e.cursorCount >= 0);
}

int askUser(EngineSystem& e, const char* text, const char* caption, uint32_t type) {
    prepareForDialog();
    showSystemCursor(e, +1);
    // The converted strings are temporaries that live until the end of this statement, so their
    // pointers hold for the whole time the box is up.
    const int answer = answerBox(e.backend.get(), sjis(text).c_str(), sjis(caption).c_str(), type);
    showSystemCursor(e, -1);
    host().frameTimer.timingReset = 1;
    return answer;
}

// The last frame has to be read back before the window closes. A second call finds the window no
// longer open and skips both steps, so several failure paths may call this in turn. The quit is
// posted even when there was no window.
void destroyWindow(EngineSystem& e) {
    if (e.backend && e.window.open) {
        if (!e.options.screenshotFile.empty())
            e.backend->readBack(&e.lastFrame, &e.lastFrameWidth, &e.lastFrameHeight);
        e.backend->closeWindow();
    }
    e.window.open = false;
    e.quitPosted = true;
}

// Compares with what was last handed over, so the backend is called only for a change. Without a
// configured menu the version counts as 0, and an empty menu replaces one shown before.
void syncMenu(EngineSystem& e) {
    if (!e.backend || !e.window.open) return;
    const bool configured = e.config.window.menu;
    const uint32_t version = configured ? e.menu.version() : 0;
    if (version != e.menuVersionShown) {
        e.backend->setMenu(configured ? e.menu.snapshot() : std::vector<MenuItem>{});
        e.menuVersionShown = version;
    }
    const int visible = e.window.hasMenu ? 1 : 0;
    if (visible != e.menuVisibleShown) {
        e.backend->setMenuBarVisible(visible != 0);
        e.menuVisibleShown = visible;
    }
    // Read after the menu and its visibility have been updated, since either can change the height
    // of the bar.
    e.menuBandHeight = configured ? e.backend->menuBarHeight() : 0;
}

uint32_t currentDrawRequest(EngineSystem& e) {
    const VariableRecord* r = scriptOf(e).systemVariables.lookup("Refresh60", 1);
    // A missing variable counts as off.
    const bool refresh60 = r && variableInt(*r) != 0;
    return drawRequestFlags(e.config.drawFlags, e.config.screenMode, refresh60);
}

void updateClientRect(EngineSystem& e) {
    // The platform reports the pointer in client coordinates in both modes, so the client
    // rectangle the pointer is measured against starts at 0, 0 in both.
    const WindowConfig& w = e.config.window;
    e.window.clientRect = {0, 0, w.clientWidth, w.clientHeight};
}

void applyWindowStyle(EngineSystem& e, int32_t mode) {
    // The frame and its styles are the backend's; the client keeps the game's size in both modes.
    if (mode == 1 && e.backend)
        e.backend->setClientSize(e.config.window.clientWidth, e.config.window.clientHeight);
}

// Only brings the records into line with the other mode: position, screenMode, client size and
// menu. Unlike toggleScreenMode() it sends no request to the draw system and doesn't restore the
// display.
void followPluginMode(EngineSystem& e) {
    WindowConfig& w = e.config.window;
    if (e.config.screenMode == 1) {
        e.window.savedX = w.x;
        e.window.savedY = w.y;
        e.config.screenMode = 2;
    } else {
        w.x = e.window.savedX;
        w.y = e.window.savedY;
        e.config.screenMode = 1;
    }
    applyWindowStyle(e, e.config.screenMode);
    e.window.hasMenu = e.config.screenMode == 1 && e.config.window.menu;
}

// Returns 1 on success and also when the draw system isn't ready, where there is nothing to
// restore. ready is lowered for the duration and raised again only at the very end, so any failure
// on the way leaves it at 0.
int restoreDisplay(EngineSystem& e, int recreate) {
    DrawSystemEntry& draw = e.plugins.draw;
    if (!draw.ready) return 1;
    draw.ready = 0;
    if (!canRestoreDisplay(draw)) return 0;
    if (e.config.screenMode == 2) setSystemInt(e, "FullScreenBit", e.game.screen.bitsPerPixel);
    flipParity(draw, e.config.drawFlags);
    // Fills in the screen and its address. attachScreen() and then RestoreDisplay() build on them,
    // so the order of these three steps matters.
    if (!setUpScreenSurface(draw, e.game.screen, e.plugins.screenSurface, &e.game.screenAddress))
        return 0;
    attachScreen(e);
    if (!RestoreDisplay(e.game.render, recreate)) return 0;
    // Set only after every step has succeeded, so a failed restore never announces a resume.
    setSystemInt(e, "SystemResume", 1);
    draw.ready = 1;
    return 1;
}

// Returns 0 only for a real failure, which menuCommand() answers by ending the game. screenMode
// changes only after Control has accepted the request, and must change before restoreDisplay(),
// which reads it.
int toggleScreenMode(EngineSystem& e) {
    DrawSystemEntry& draw = e.plugins.draw;
    uint32_t& flags = e.config.drawFlags;
    WindowConfig& w = e.config.window;
    flipParity(draw, flags);
    if (e.config.screenMode == 1) {
        // A mode that the draw flags don't allow is no failure: the call returns 1 and the screen
        // stays as it is.
        if (!(flags & kDrawFlagFullScreen)) return 1;
        // The window's position is kept here for the way back; the other branch restores it before
        // asking for the window.
        e.window.savedX = w.x;
        e.window.savedY = w.y;
        abi::DrawModeRecord record{depthRequestBit(e.config.bitCount) | currentDrawRequest(e)};
        if (!draw.Control || !draw.Control(&record, abi::kDrawOpFullScreen)) return 0;
        e.config.screenMode = 2;
    } else {
        if (!(flags & kDrawFlagWindow)) return 1;
        w.x = e.window.savedX;
        w.y = e.window.savedY;
        if (!draw.Control || !draw.Control(nullptr, abi::kDrawOpWindow)) return 0;
        e.config.screenMode = 1;
    }
    if (!restoreDisplay(e, 1)) return 0;
    applyWindowStyle(e, e.config.screenMode);
    updateClientRect(e);
    host().frameTimer.timingReset = 1;
    e.window.hasMenu = e.config.screenMode == 1 && e.config.window.menu;
    // The cursor is lowered once even if both flags are set, and both are cleared together so that
    // it isn't lowered again for the same reason.
    if (e.window.stateFlags & (kWindowMenuShown | kWindowPointerOutside)) {
        showSystemCursor(e, -1);
        e.window.stateFlags &= static_cast<uint8_t>(~(kWindowMenuShown | kWindowPointerOutside));
    }
    return 1;
}

// Requests the current mode again, for example after a change of depth or refresh rate. The
// window's position and the menu stay as they are, and only the full-screen request carries the
// depth bit.
int reapplyScreenMode(EngineSystem& e) {
    DrawSystemEntry& draw = e.plugins.draw;
    flipParity(draw, e.config.drawFlags);
    if (!draw.Control) return 0;
    if (e.config.screenMode == 1) {
        abi::DrawModeRecord record{currentDrawRequest(e)};
        if (!draw.Control(&record, abi::kDrawOpReapplyWindow)) return 0;
    } else {
        // The depth and the other request flags travel as separate bits of one word.
        abi::DrawModeRecord record{depthRequestBit(e.config.bitCount) | currentDrawRequest(e)};
        if (!draw.Control(&record, abi::kDrawOpReapplyFullScreen)) return 0;
    }
    if (!restoreDisplay(e, 1)) return 0;
    host().frameTimer.timingReset = 1;
    return 1;
}

// Works in two passes: the first switch runs the command, the second releases the script's dialog
// flag. A new command that opens a dialog for the script needs a case in both.
void menuCommand(EngineSystem& e, const PostedCommand& c) {
    ScriptState& s = scriptOf(e);
    switch (c.id) {
        case kCmdQuit:
            destroyWindow(e);
            break;
        case kCmdShowMenuBar:
            e.window.hasMenu = true;
            prepareForDialog();
            break;
        case kCmdSystemCursor:
            // Only the value 1 raises the count; any other parameter lowers it.
            showSystemCursor(e, c.param == 1 ? +1 : -1);
            break;
        case kCmdToggleScreen:
            if (!toggleScreenMode(e)) {
                failScreenMode(e);
                break;
            }
            // Reached only after a successful toggle, and reads the mode that was just set.
            markScreenModeItems(e);
            break;
        case kCmdReturnToTitleNow:
            ReturnToTitle(s);
            break;
        case kCmdTextInputDialog:
            textInputDialog(e);
            break;
        case kCmdYesNoBox:
            boxCommand(e, c, kMessageYesNo);
            break;
        case kCmdVariableEditor:
            variableEditorDialog(e);
            break;
        case kCmdMovie1:
            StartMovie(e);
            break;
        case kCmdMovie2:
            StopMovie(e);
            break;
        case kCmdMovie3:
            ToggleMoviePause(e);
            break;
        case kCmdReadSkip: {
            const VariableRecord* r = s.systemVariables.lookup("ReadedSkip", 1);
            const int32_t value = r ? variableInt(*r) : 0;
            // Flips bit 0 and keeps the rest: 5 becomes 4, and 4 becomes 5 again.
            setSystemInt(e, "ReadedSkip", (value & ~1) | (~value & 1));
            break;
        }
        case kCmdClose:
            closeRequest(e);
            break;
        case kCmdWindowMode:
            // The variable counts differently from config.screenMode: 0 is the window and 1 full
            // screen, where the configuration has 1 and 2.
            setSystemInt(e, "ScreenMode", 0);
            break;
        case kCmdFullScreenMode:
            setSystemInt(e, "ScreenMode", 1);
            break;
        case kCmdDepth16:
            depthCommand(e, c.id, 16);
            break;
        case kCmdDepth24:
            depthCommand(e, c.id, 24);
            break;
        case kCmdDepth32:
            depthCommand(e, c.id, 32);
            break;
        case kCmdReturnToTitle:
            // Only an explicit Yes leaves the game in progress; closing the box in another way
            // changes nothing.
            if (askUser(e, "タイトルへ戻りますか？", "ゲームの中断", kMessageYesNo) ==
                platform::kAnswerYes)
                ReturnToTitle(s);
            break;
        case kCmdFontAntialias:
            fontFlagCommand(e, 0x20);
            break;
        case kCmdFontShadow:
            fontFlagCommand(e, 0x1);
            break;
        case kCmdFontFrame:
            fontFlagCommand(e, 0x2);
            break;
        case kCmdSkipFlagA:
            // The present state is read from a bit of skipOptions, and its opposite is written to
            // the variable. The voice item below does the same with bit 0x40.
            setSystemInt(e, "SkipFlagA", (s.skipOptions & 0x80) ? 0 : 1);
            break;
        case kCmdUseSystemCursor:
            systemCursorCommand(e);
            break;
        case kCmdSkipVoice:
            setSystemInt(e, "SkipVoice", (s.skipOptions & 0x40) ? 0 : 1);
            break;
        case kCmdOkBox:
            boxCommand(e, c, kMessageOk);
            break;
        case kCmdAutoModeDialog:
            autoModeDialog(e);
            break;
        case kCmdHeroNameDialog:
            heroNameDialog(e);
            break;
        case kCmdHideMenuBar:
            e.window.hasMenu = false;
            break;
        case kCmdVideoMemory:
            setSystemInt(e, "UseVideoMemory", (e.config.drawFlags & kDrawFlagVideoMemory) ? 0 : 1);
            break;
        case kCmdReapplyScreen:
            if (!reapplyScreenMode(e)) failScreenMode(e);
            break;
        case kCmdRefresh60:
            // The check mark of the menu item serves as the present state here. Outside full
            // screen only the variable is set.
            setSystemInt(e, "Refresh60", e.menu.isChecked(kCmdRefresh60) ? 0 : 1);
            if (e.config.screenMode == 2 && !reapplyScreenMode(e)) failScreenMode(e);
            break;
        default:
            break;
    }
    // Runs after the dialog call has returned, whatever the answer was. The flag was set when the
    // dialog was requested, and without this it would stay set.
    switch (c.id) {
        case kCmdTextInputDialog:
        case kCmdYesNoBox:
        case kCmdVariableEditor:
        case kCmdOkBox:
        case kCmdAutoModeDialog:
        case kCmdHeroNameDialog:
            s.dialogFlags &= ~kDialogShown;
            break;
        default:
            break;
    }
}

void windowEvent(EngineSystem& e, const platform::WindowEvent& ev) {
    using platform::EventType;
    switch (ev.type) {
        case EventType::Quit:
            closeRequest(e);
            break;
        case EventType::Activate:
            activation(e, ev.value != 0);
            break;
        case EventType::KeyDown:
            // The key press is dropped and the switch happens on release. A held key repeats
            // KeyDown but sends a single KeyUp, so the mode changes once per stroke.
            if (isAltEnter(ev)) break;
            // In debug mode debugKey() takes F11 as well, so the screenshot works either way and
            // is taken once. Debug keys are not consumed: the same event still goes on to the
            // game's input.
            if (e.debugFlags & 1)
                debugKey(e, ev.key);
            else if (ev.key == platform::key::F11)
                screenshotKey(e);
            inputWindowEvent(ev);
            break;
        case EventType::KeyUp:
            if (isAltEnter(ev)) {
                // Asks for the opposite mode in the variable's own numbering: from the window (1)
                // it sets 1 for full screen, otherwise 0 for the window.
                setSystemInt(e, "ScreenMode", e.config.screenMode == 1 ? 1 : 0);
                break;
            }
            inputWindowEvent(ev);
            break;
        case EventType::MouseMove:
            inputWindowEvent(ev);
            // Pointer movement alone is not a stall of the game.
            host().frameTimer.timingReset = 0;
            break;
        case EventType::MouseDown:
        case EventType::MouseUp:
        case EventType::MouseWheel:
            inputWindowEvent(ev);
            break;
        case EventType::Menu: {
            // A greyed item cannot be chosen.
            if (e.menu.isGreyed(static_cast<uint32_t>(ev.value))) break;
            PostedCommand c;
            c.id = static_cast<uint32_t>(ev.value);
            menuCommand(e, c);
            break;
        }
        case EventType::Resize:
            updateClientRect(e);
            break;
        case EventType::Expose:
        case EventType::None:
            break;
    }
}

}  // namespace tov
