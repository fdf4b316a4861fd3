// The game thread, its frame and the pre-frame step.
#include "core/game_thread.h"

#include <new>
#include <thread>

#include "base/host.h"
#include "base/message.h"
#include "core/engine_links.h"
#include "core/frame_pacing.h"
#include "core/menu_ids.h"
#include "platform/platform.h"
#include "plugin/input_host.h"
#include "render/actions.h"
#include "render/pointer_events.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "text/text_state.h"

namespace tov {

namespace {

// Keyboard navigation puts the pointer on the chosen sprite, or (-1, -1) at the client area's
// bottom-right corner; the system pointer follows through the platform.
void warpPointer(EngineSystem& e, int32_t x, int32_t y) {
    const Rect& client = e.window.clientRect;
    // Both coordinates must be negative to mean the corner. With a client area from (100, 50) to
    // (740, 530), (-1, -1) becomes (640, 480) and the stored pointer (740, 530).
    if (x < 0 && y < 0) {
        x = client.right - client.left;
        y = client.bottom - client.top;
    }
    e.game.pointerX = client.left + x;
    e.game.pointerY = client.top + y;
    // The backend gets client coordinates, while game.pointerX and pointerY hold screen
    // coordinates.
    if (platform::Backend* backend = host().backend) backend->warpPointer(x, y);
}

void publishSkip(EngineSystem& e) {
    PublishSkipMode(e.game.script);
}

void setClickSeen(ScriptState& s, bool seen) {
    MessageWindowPort& w = *s.ports.messageWindow;
    if (w.present()) w.setClickSeen(seen);
}

void skipKey(EngineSystem& e) {
    // Mode 1 lasts while the skip key is held; modes 2 and 3 last until a click, or turn into mode
    // 1 when the key is held. The click is tested first, so a click with the key down in mode 2
    // gives 0 now and 1 on the next frame if the key is still down.
    ScriptState& s = e.game.script;
    const bool skipHeld = (s.input.keysDown & kKeySkip) != 0;
    const bool click = (s.input.buttonsPressed & 1) != 0;
    auto ended = [&] { MessageModeEnded(e.game.text); };
    switch (s.skipMode) {
        case 1:
            if (!skipHeld) {
                s.skipMode = 0;
                publishSkip(e);
                ended();
            }
            break;
        case 2:
            setClickSeen(s, false);
            if (click) {
                s.skipMode = 0;
                publishSkip(e);
            } else if (skipHeld) {
                s.skipMode = 1;
                publishSkip(e);
            }
            break;
        case 3:
            if (click) {
                s.skipMode = 0;
                publishSkip(e);
                ended();
            } else if (skipHeld) {
                s.skipMode = 1;
                publishSkip(e);
            }
            break;
        default:
            // Clearing before the test makes the mark last for the frame of the click; without it
            // an old click would still count in later frames.
            setClickSeen(s, false);
            if (click) {
                setClickSeen(s, true);
            } else if (skipHeld) {
                s.skipMode = 1;
                publishSkip(e);
            }
            break;
    }
}

void gameThreadMain(EngineSystem* engine) {
    EngineSystem& e = *engine;
    Host& h = host();
    const bool stepping = e.stepSignal != nullptr;
    bool stopped = false;
    uint32_t menuSeen = e.menu.version();
    // Out-of-memory anywhere in a frame ends the game through the fatal-error path, never as an
    // exception leaving the thread.
    try {
        while (h.fatalError == 0) {
            // The waits go step, activity, turn. The turn comes last so that a paused or inactive
            // game does not hold it while the main thread needs it. A stop in one of them means
            // the main thread is already ending the run, so no quit command is posted below.
            if (stepping && e.stepSignal->wait() == platform::WaitResult::Stopped) {
                stopped = true;
                break;
            }
            if (!e.appActive && !(e.config.configFlags & kConfigFlagUnactiveRun) &&
                e.activeSignal->wait() == platform::WaitResult::Stopped) {
                stopped = true;
                break;
            }
            if (e.loopSignal->wait() == platform::WaitResult::Stopped) {
                stopped = true;
                break;
            }
            const int goOn = runFrame(e);
            ++e.framesRun;
            // This leaves the loop with the turn still held; it is given back after the message
            // box below.
            if (!goOn) break;
            // The main thread sleeps until something wakes it: a menu the frame changed is
            // shown at once.
            if (const uint32_t menu = e.menu.version(); menu != menuSeen) {
                menuSeen = menu;
                if (e.backend) e.backend->wakeUp();
            }
            // The turn is given back before frameDone is set, so a main thread woken by frameDone
            // does not find it still held by this frame.
            e.loopSignal->set();
            if (stepping) e.frameDone->set();
            while (e.mainWantsTurn.load() && !e.loopSignal->stopped()) std::this_thread::yield();
        }
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
    }
    // The out-of-memory box comes before the turn is given back: the box gives the turn away
    // while it is up and takes it back after, so giving it back first would keep it here.
    if (!stopped && h.fatalError == 1)
        showMessageIf(
            platform::utf8ToSjis("メモリの取得に失敗しました。\n強制終了します。").c_str(),
            platform::utf8ToSjis("エラーが発生しました。").c_str(), kMessageOk, 1);
    e.loopSignal->set();
    if (!stopped) {
        // An end reason that is already set, such as Quit or FramesDone, is kept.
        if (e.end == RunEnd::None) e.end = h.fatalError ? RunEnd::Error : RunEnd::ScriptEnded;
        e.postCommand(kCmdQuit);
    }
    // Set before frameDone, so that a headless loop woken by that event already sees that the
    // thread has ended.
    e.gameThreadEnded = true;
    if (stepping) e.frameDone->set();
}

}  // namespace

void copyFrameInput(EngineSystem& e) {
    const InputSystemEntry& in = e.plugins.input;
    InputState& s = e.game.script.input;
    const abi::KeyState& k = in.keys[0];
    s.keysDown = k.keysDown;
    s.keysBefore = k.keysBefore;
    s.keysChanged = k.keysChanged;
    s.keysPressed = k.keysPressed;
    s.keysReleased = k.keysReleased;
    s.moveX = in.pointer.moveX;
    s.moveY = in.pointer.moveY;
    s.buttonsDown = in.pointer.buttonsDown;
    s.buttonsBefore = in.pointer.buttonsBefore;
    s.buttonsChanged = in.pointer.buttonsChanged;
    s.buttonsPressed = in.pointer.buttonsPressed;
    s.buttonsReleased = in.pointer.buttonsReleased;
    s.wheel = in.pointer.wheel;
    // Screen to client coordinates: with the client area's left edge at 100, a pointer at 340
    // gives 240.
    s.pointerX = e.game.pointerX - e.window.clientRect.left;
    s.pointerY = e.game.pointerY - e.window.clientRect.top;
    s.clientHeight = e.window.clientRect.bottom - e.window.clientRect.top;
}

int preFrameStep(EngineSystem& e) {
    // Returns 1 to end the frame here, with no script step and no drawing, and 0 to go on. It
    // reads the input that copyFrameInput has just stored, so that call must come first.
    GameState& g = e.game;
    ScriptState& s = g.script;
    const Rect& client = e.window.clientRect;
    uint8_t& state = e.window.stateFlags;
    const int32_t px = g.pointerX, py = g.pointerY;
    if (e.config.screenMode == 1) {
        const bool inside =
            px >= client.left && px < client.right && py >= client.top && py < client.bottom;
        // The flag remembers the side the pointer was on, so a cursor command is posted when the
        // pointer crosses the edge and not on each frame. Entering ends the frame; leaving lets it
        // go on.
        if ((state & kWindowPointerOutside) && inside) {
            e.postCommand(kCmdSystemCursor, 0);
            state &= static_cast<uint8_t>(~kWindowPointerOutside);
            return 1;
        }
        if (!(state & kWindowPointerOutside) && !inside) {
            e.postCommand(kCmdSystemCursor, 1);
            state |= kWindowPointerOutside;
        }
    } else if (e.config.screenMode == 2 && e.config.window.menu) {
        // Both tests share this limit: with a band of 20, a pointer 20 rows below the top shows
        // the bar and one at 21 hides it.
        const int32_t band = e.menuBandHeight;
        if (state & kWindowMenuShown) {
            if (py - client.top > band) {
                e.postCommand(kCmdSystemCursor, 0);
                state &= static_cast<uint8_t>(~kWindowMenuShown);
                e.postCommand(kCmdHideMenuBar, 0);
                return 1;
            }
            // The game stands still while the menu bar is shown.
            host().frameTimer.timingReset = 1;
            return 1;
        }
        if (py - client.top <= band) {
            e.postCommand(kCmdShowMenuBar, 0);
            e.postCommand(kCmdSystemCursor, 1);
            state |= kWindowMenuShown;
            host().frameTimer.timingReset = 1;
            return 1;
        }
    }

    platform::Event* fileSignal = host().fileSignal.get();
    // Held until the set after RunPointerEvents. A return added in between would have to set the
    // signal first, or the next wait for it could block.
    if (fileSignal) fileSignal->wait();
    const int32_t cx = px - client.left, cy = py - client.top;
    // The sum is the client position plus the hot offset: left 100, pointer 340 and offset -5 give
    // 235.
    if (s.cursorSprite)
        PlaceCursorSprite(g.render, s.cursorSprite, s.cursorHotX - client.left + px,
                          s.cursorHotY - client.top + py);
    const InputSystemEntry& in = e.plugins.input;
    ActionInput& actionInput = g.render.actions->input;
    for (size_t i = 0; i < actionInput.keysDown.size(); ++i)
        actionInput.keysDown[i] = in.keys[i].keysDown;
    actionInput.clicks = s.input.buttonsPressed & 0x7;
    actionInput.wheel = in.pointer.wheel;
    actionInput.pointerX = cx;
    actionInput.pointerY = cy;
    PointerFrame frame;
    frame.x = cx;
    frame.y = cy;
    frame.selectLocked = (s.status & kStatusSelectLocked) != 0;
    if (!frame.selectLocked) {
        int32_t wx = 0, wy = 0;
        bool chosen = false;
        // When both key bits are pressed in one frame, SelectNext wins.
        if (s.input.keysPressed & 0x8)
            chosen = SelectNext(g.render, &wx, &wy);
        else if (s.input.keysPressed & 0x4)
            chosen = SelectPrevious(g.render, &wx, &wy);
        if (chosen) {
            warpPointer(e, wx, wy);
            // warpPointer has rewritten the stored pointer, so the position is read back from it;
            // wx and wy may be the (-1, -1) that stands for the corner. The script's own input
            // keeps the polled position until the next copyFrameInput.
            frame.x = actionInput.pointerX = g.pointerX - client.left;
            frame.y = actionInput.pointerY = g.pointerY - client.top;
        }
    }
    frame.moved = s.input.moveX != 0 || s.input.moveY != 0;
    frame.pressed = (s.input.buttonsPressed & 1) != 0;
    frame.held = (s.input.buttonsDown & 1) != 0;
    RunPointerEvents(g.render, frame);
    if (fileSignal) fileSignal->set();
    skipKey(e);
    return 0;
}

int runFrame(EngineSystem& e) {
    // The return value tells the thread whether to go on: a frame cut short by the pre-frame step,
    // the interpreter's pre-step or a pause still gives 1, a failed composition gives 0. The
    // picture is flipped before the interpreter runs, so what the script changes here is shown by
    // a later frame.
    pollInput(e.plugins.input);
    copyFrameInput(e);
    if (preFrameStep(e)) return 1;
    ScriptState& s = e.game.script;
    if (InterpreterPreStep(s)) return 1;
    if (!paceFrame(host().frameTimer, e.links)) return 1;
    if (!composeAndFlip(e)) return 0;
    return InterpreterLoop(e.game.context) ? 1 : 0;
}

int startGameThread(EngineSystem& e) {
    const std::string title = e.config.scriptTitle.data();
    e.loopSignal = std::make_unique<platform::Event>(platform::Event::Reset::Auto, false,
                                                     "tov_LoopSignal(" + title + ")");
    e.activeSignal = std::make_unique<platform::Event>(platform::Event::Reset::Manual, true,
                                                       "tov_ActiveSignal(" + title + ")");
    // The host borrows this pointer. It is set before the thread starts, because code running
    // there may need it, and cleared again when the start fails or the thread has been joined.
    host().loopSignal = e.loopSignal.get();
    e.gameThreadEnded = false;
    try {
        e.gameThread = std::thread(gameThreadMain, &e);
    } catch (const std::exception&) {
        host().loopSignal = nullptr;
        return 0;
    }
    return 1;
}

void stopGameThread(EngineSystem& e) {
    // The events are stopped before the join, since a thread blocked in a wait would otherwise
    // never return. The null and joinable checks allow a call before the start or a second call.
    if (e.loopSignal) e.loopSignal->stop();
    if (e.activeSignal) e.activeSignal->stop();
    if (e.stepSignal) e.stepSignal->stop();
    if (e.gameThread.joinable()) e.gameThread.join();
    host().loopSignal = nullptr;
}

}  // namespace tov
