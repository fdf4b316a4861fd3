// The game thread, its frame and the pre-frame step.
#include "core/game_thread.h"

#include <new>
#include <thread>

#include "base/host.h"
#include "base/message.h"
#include "core/frame_pacing.h"
#include "core/menu_ids.h"
#include "platform/platform.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace tov {

namespace {

void publishSpeed(float speed) {
    if (!gEngine) return;
    ScriptState& s = gEngine->game.script;
    SetFloatVar(s, s.systemVariables, "AppSpeed", speed);
}

void updateSound() {
    if (gEngine && gEngine->game.hooks.updateSound) gEngine->game.hooks.updateSound();
}

constexpr PaceHooks kPaceHooks{publishSpeed, updateSound};

// Composition and flip of a frame.
int composeAndFlip(EngineSystem& e) {
    if (e.game.hooks.compose && !e.game.hooks.compose()) return 0;
    if (e.config.drawFlags & kDrawFlagFlip) flipFrame(e.plugins.draw, e.config.drawFlags);
    return 1;
}

// The frame of a pending load: pacing, composition, flip.
int presentLoadFrame() {
    if (!gEngine) return 0;
    if (!paceFrame(host().frameTimer, kPaceHooks)) return 0;
    if (!composeAndFlip(*gEngine)) {
        host().fatalError = 1;
        return 0;
    }
    return 1;
}

int postMenuCommand(uint32_t command) {
    if (!gEngine) return 0;
    gEngine->postCommand(command);
    return 1;
}

int loadScriptFromIndex(ScriptState& state, std::string_view name, LoadedScript* out) {
    if (!gEngine || !out) return 0;
    GameState& g = gEngine->game;
    const std::string n(name);
    LoadedData data = g.dataIndex.LoadDataFile(g.tables, gEngine->config.dataDirectory.data(),
                                               n.c_str(), kind::ScriptMask);
    if (!data || !data.entry->script) return 0;
    out->text = std::move(data.text);
    out->info = data.entry->script.get();
    return 1;
}

void reportPointerEvent(EngineSystem& e, int32_t kind, int32_t x, int32_t y) {
    GameState& g = e.game;
    if (!g.pointerEventVariable[0]) return;
    const int32_t part = g.hooks.eventPart ? g.hooks.eventPart(g.eventTarget, x, y) : 0;
    VariableRecord* v = FindVariable(g.script, g.pointerEventVariable);
    if (v) AssignInt(g.script, *v, (kind * 0x10000) | (part & 0xFF));
}

void publishSkip(EngineSystem& e) {
    PublishSkipMode(e.game.script);
}

void setClickSeen(ScriptState& s, bool seen) {
    if (s.messageWindow.window && s.messageWindow.setClickSeen)
        s.messageWindow.setClickSeen(s.messageWindow.window, seen);
}

void skipKey(EngineSystem& e) {
    ScriptState& s = e.game.script;
    const bool skipHeld = (s.input.keysDown & kKeySkip) != 0;
    const bool click = (s.input.buttonsPressed & 1) != 0;
    auto ended = [&] {
        if (e.game.hooks.messageModeEnded) e.game.hooks.messageModeEnded();
    };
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
    // Out-of-memory anywhere in a frame ends the game through the fatal-error path, never as an
    // exception leaving the thread.
    try {
        while (h.fatalError == 0) {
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
            if (!goOn) break;
            e.loopSignal->set();
            if (stepping) e.frameDone->set();
            while (e.mainWantsTurn.load() && !e.loopSignal->stopped()) std::this_thread::yield();
        }
    } catch (const std::bad_alloc&) {
        h.fatalError = 1;
    }
    // The out-of-memory box comes before the turn is given back: the box gives the turn away
    // while it is up and takes it back after, so giving it back first would keep it here.
    if (!stopped && h.fatalError == 1)
        showMessageIf(
            platform::utf8ToSjis("メモリの取得に失敗しました。\n強制終了します。").c_str(),
            platform::utf8ToSjis("エラーが発生しました。").c_str(), kMessageOk, 1);
    e.loopSignal->set();
    if (!stopped) {
        if (e.end == RunEnd::None) e.end = h.fatalError ? RunEnd::Error : RunEnd::ScriptEnded;
        e.postCommand(kCmdQuit);
    }
    e.gameThreadEnded = true;
    if (stepping) e.frameDone->set();
}

}  // namespace

void installScriptHooks(EngineSystem& e) {
    ScriptHooks& hooks = e.game.script.hooks;
    hooks.postMenuCommand = postMenuCommand;
    hooks.presentFrame = presentLoadFrame;
    hooks.loadScript = loadScriptFromIndex;
}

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
}

int preFrameStep(EngineSystem& e) {
    GameState& g = e.game;
    ScriptState& s = g.script;
    const Rect& client = e.window.clientRect;
    uint8_t& state = e.window.stateFlags;
    const int32_t px = g.pointerX, py = g.pointerY;
    if (e.config.screenMode == 1) {
        const bool inside =
            px >= client.left && px < client.right && py >= client.top && py < client.bottom;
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
    if (fileSignal) fileSignal->wait();
    GameHooks& hooks = g.hooks;
    const int32_t cx = px - client.left, cy = py - client.top;
    if (s.cursorSprite && hooks.placeCursorSprite)
        hooks.placeCursorSprite(s.cursorSprite, s.cursorHotX - client.left + px,
                                s.cursorHotY - client.top + py);
    const bool selectLocked = (s.status & kStatusSelectLocked) != 0;
    if (!selectLocked && hooks.keyboardSelect) {
        if (s.input.keysPressed & 0x8)
            hooks.keyboardSelect(+1);
        else if (s.input.keysPressed & 0x4)
            hooks.keyboardSelect(-1);
    }
    const bool moved = s.input.moveX != 0 || s.input.moveY != 0;
    const bool pressed = (s.input.buttonsPressed & 1) != 0;
    const bool held = (s.input.buttonsDown & 1) != 0;
    if (g.render.pressedSprite) {
        if (!held) {
            g.render.pressedSprite = nullptr;
        } else {
            if (moved && hooks.sendTrigger)
                hooks.sendTrigger(g.render.pressedSprite, 0x10000, nullptr);
            if (g.render.pressedSprite == g.eventTarget)
                reportPointerEvent(e, moved ? 5 : 4, cx, cy);
        }
    }
    if (!selectLocked && hooks.hitTest) {
        Sprite* hit = hooks.hitTest(cx, cy);
        if (hit != g.render.hoveredSprite) {
            if (g.render.hoveredSprite && hooks.sendTrigger &&
                (!hooks.hasHoverFlag || hooks.hasHoverFlag(g.render.hoveredSprite)))
                hooks.sendTrigger(g.render.hoveredSprite, 0x4000, nullptr);
            if (hit && hooks.sendTrigger) hooks.sendTrigger(hit, 0x2000, nullptr);
            g.render.hoveredSprite = hit;
        }
        if (Sprite* hovered = g.render.hoveredSprite) {
            if (pressed) {
                if (hooks.sendTrigger) hooks.sendTrigger(hovered, 0x1000, hovered);
                g.render.pressedSprite = hovered;
                if (hovered == g.eventTarget) reportPointerEvent(e, 1, cx, cy);
            } else if (hovered == g.eventTarget && !held) {
                reportPointerEvent(e, moved ? 3 : 2, cx, cy);
            }
        }
    }
    if (hooks.checkGlobalActions) hooks.checkGlobalActions();
    if (fileSignal) fileSignal->set();
    skipKey(e);
    return 0;
}

int runFrame(EngineSystem& e) {
    pollInput(e.plugins.input);
    copyFrameInput(e);
    if (preFrameStep(e)) return 1;
    ScriptState& s = e.game.script;
    if (InterpreterPreStep(s)) return 1;
    if (!paceFrame(host().frameTimer, kPaceHooks)) return 1;
    if (!composeAndFlip(e)) return 0;
    return InterpreterLoop(s) ? 1 : 0;
}

int startGameThread(EngineSystem& e) {
    const std::string title = e.config.scriptTitle.data();
    e.loopSignal = std::make_unique<platform::Event>(platform::Event::Reset::Auto, false,
                                                     "tov_LoopSignal(" + title + ")");
    e.activeSignal = std::make_unique<platform::Event>(platform::Event::Reset::Manual, true,
                                                       "tov_ActiveSignal(" + title + ")");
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
    if (e.loopSignal) e.loopSignal->stop();
    if (e.activeSignal) e.activeSignal->stop();
    if (e.stepSignal) e.stepSignal->stop();
    if (e.gameThread.joinable()) e.gameThread.join();
    host().loopSignal = nullptr;
}

}  // namespace tov
