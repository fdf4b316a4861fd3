// An engine started on a fixture game with the headless backend, driven from the test's thread:
// events are injected and dispatched, frames run one by one without the game thread.
// Header-only, so that it links after the core layer in any test program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/host.h"
#include "core/engine.h"
#include "core/engine_system.h"
#include "core/game_thread.h"
#include "core/window_proc.h"
#include "platform/platform.h"
#include "script/variables.h"
#include "support/core_game.h"

namespace tov::test {

struct CoreEngine {
    explicit CoreEngine(std::string_view startScript, std::string_view extraKeys = "",
                        std::vector<platform::Answer> answers = {})
        : game(startScript, extraKeys) {
        resetHost();
        platform::useVirtualClock(true);
        engine = std::make_unique<EngineSystem>();
        platform::HeadlessOptions options;
        options.answers = std::move(answers);
        engine->backend = platform::createHeadlessBackend(options);
        host().backend = engine->backend.get();
        engine->options.gameDirectory = game.dir();
        engine->options.seed = 1;
    }

    ~CoreEngine() {
        if (engine) shutdown(*engine);
        host().backend = nullptr;
        host().loopSignal = nullptr;
        host().ui = &nullHostUi();
        engine.reset();
        platform::useVirtualClock(false);
    }

    bool start() { return initialise(*engine) != 0; }

    // Queues an event in the headless backend and dispatches everything pending.
    void send(const platform::WindowEvent& event) {
        platform::injectEvent(*engine->backend, event);
        dispatchPending(*engine, true);
    }
    void key(int code, bool down, uint32_t modifiers = 0) {
        platform::WindowEvent e;
        e.type = down ? platform::EventType::KeyDown : platform::EventType::KeyUp;
        e.key = code;
        e.modifiers = modifiers;
        send(e);
    }
    void menu(int id) {
        platform::WindowEvent e;
        e.type = platform::EventType::Menu;
        e.value = id;
        send(e);
    }
    void activate(bool on) {
        platform::WindowEvent e;
        e.type = platform::EventType::Activate;
        e.value = on ? 1 : 0;
        send(e);
    }
    // One frame on this thread, then the commands it posted. The frame's result.
    int frame() {
        const int r = runFrame(*engine);
        dispatchPending(*engine, false);
        return r;
    }

    ScriptState& script() { return engine->game.script; }
    VariableRecord* system(const char* name) {
        return engine->game.script.systemVariables.lookup(name, 1);
    }
    int32_t systemInt(const char* name) {
        VariableRecord* v = system(name);
        return v ? v->value.i : -12345;
    }
    void setSystem(const char* name, int32_t value) {
        SetIntVar(script(), script().systemVariables, name, value);
    }
    std::vector<std::string> messages() const { return platform::shownMessages(*engine->backend); }

    CoreGame game;
    std::unique_ptr<EngineSystem> engine;
};

}  // namespace tov::test
