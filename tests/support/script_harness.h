// A test harness that runs script texts frame by frame with scripted input and no window.
// Header-only, so that it links after the script layer in any test program.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/host.h"
#include "base/name_table.h"
#include "config/preprocess.h"
#include "config/script_info.h"
#include "config/script_tables.h"
#include "config/text_scan.h"
#include "platform/platform.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov::testing {

// A message window stand-in: it takes text up to the next '#' and records it, and the harness
// gives "Text" a handler that finishes at once, so message text can be followed in tests.
struct FakeMessageWindow final : MessageWindowPort {
    std::string shown;  // every text taken, in order
    bool clickSeen_ = false;
    bool visible = true;
    int32_t revealed = 0;
    int clears = 0;

    bool present() const override { return true; }
    const char* appendText(const char* text) override {
        // Text up to the next '#', looked for from the second byte on.
        const char* end = text[0] ? text + 1 : text;
        while (*end && *end != '#') ++end;
        if (end == text) return nullptr;
        shown.append(text, end);
        return end;
    }
    void clearText() override { ++clears; }
    void setVisible(bool v) override { visible = v; }
    bool clickSeen() const override { return clickSeen_; }
    void setClickSeen(bool seen) override { clickSeen_ = seen; }
    int32_t revealedCount() const override { return revealed; }
    bool voicePlaying() const override { return false; }
};

// Input for one frame: pointer buttons and keys pressed in that frame, keys held.
struct FrameInput {
    uint8_t buttonsPressed = 0;
    uint32_t keysPressed = 0;
    uint32_t keysDown = 0;
};

// Owns a script state, its define and macro tables, and the texts of its script files, and
// stands for the engine around them (script source, main window, system data file); the
// virtual clock is on while it lives.
struct ScriptHarness final : ScriptSourcePort, HostPort, PersistencePort {
    // commands, when given, is moved into the state in place of a new table of the built-in
    // commands (a caller that runs many harnesses builds the table once).
    explicit ScriptHarness(CommandTable* commands = nullptr);
    ~ScriptHarness();
    ScriptHarness(const ScriptHarness&) = delete;
    ScriptHarness& operator=(const ScriptHarness&) = delete;

    // Registers a script file (the raw text as an author writes it, Shift-JIS bytes). When it is
    // opened it is preprocessed as a loose script: comments stripped, defines collected and
    // substituted twice, macros cut out, scenes listed. A text without "#Start" is taken whole.
    void addScript(const std::string& name, const std::string& text);
    // Registers text as "main.txt" and pushes it as the first context. false when it failed.
    bool start(const std::string& text);
    bool startFile(const std::string& name);

    // Gives the state a message window stand-in (and the stand-in Text handler).
    void useMessageWindow();

    // Input of a given frame (0-based).
    void clickAt(int frame, uint8_t buttons = 1);
    void keysAt(int frame, uint32_t pressed, uint32_t held = 0);

    // Runs one frame: the input, the pre-step and the interpreter loop. The loop's result.
    int runFrame();
    // Runs frames until the loop returns 0 or maxFrames ran; the number of frames run.
    int run(int maxFrames = 1000);

    // Variables as the script sees them now (FindVariable order); null when absent.
    const Value* var(const std::string& name);
    // The value as text ("<none>" when the variable is absent), for compact expectations:
    // flags "f:1", integers "i:5", floats "F:1.500000", doubles "D:2.000000", strings "s:abc".
    std::string show(const std::string& name);

    // Names the intercept macro to queue (as an action would).
    int queueMacro(const std::string& name);

    // The ports the harness stands for.
    int loadScript(ScriptState& state, std::string_view name, LoadedScript* out) override;
    int postMenuCommand(uint32_t command) override {
        postedCommands.push_back(command);
        return 1;
    }
    void presentFrame() override {}
    int readSystemData(bool) override { return 1; }
    void writeSystemData() override { ++systemDataWrites; }
    int runPendingLoad() override { return 0; }

    ScriptTables tables;
    ScriptState state;
    // What the handlers get; tests with sprites or text windows fill in their states.
    CommandContext context{state};
    std::unique_ptr<FakeMessageWindow> window;
    std::map<std::string, std::string> files;
    std::map<std::string, std::unique_ptr<ScriptInfo>> infos;
    std::map<int, FrameInput> inputs;
    std::vector<uint32_t> postedCommands;
    int frame = 0;
    int lastResult = 1;
    int systemDataWrites = 0;
};

namespace harness_detail {

inline int fakeText(CommandContext&) {
    return kCommandFinished;
}

}  // namespace harness_detail

inline ScriptHarness::ScriptHarness(CommandTable* commands) {
    resetHost();
    platform::useVirtualClock(true);
    host().frameTimer.setFrameRate(60);
    host().frameTimer.appSpeed = 1.0f;
    AttachScriptTables(state, &tables);
    if (commands)
        state.commands = std::move(*commands);
    else
        RegisterBuiltinCommands(state.commands);
    state.ports.scripts = this;
    state.ports.host = this;
    state.ports.persistence = this;
    state.messageSpeed = 1;
}

inline int ScriptHarness::loadScript(ScriptState&, std::string_view name, LoadedScript* out) {
    ScriptHarness& h = *this;
    std::string key(name);
    auto it = h.files.end();
    for (auto i = h.files.begin(); i != h.files.end(); ++i) {
        if (compareNames(i->first.c_str(), key.c_str()) == 0) it = i;
    }
    if (it == h.files.end()) return 0;
    std::string text = it->second;
    stripComments(text.data());
    text.resize(std::strlen(text.c_str()));
    CollectDefines(h.tables, text.data());
    SubstituteDefines(h.tables, text);
    SubstituteDefines(h.tables, text);
    text.resize(std::strlen(text.c_str()));
    std::unique_ptr<ScriptInfo>& info = h.infos[it->first];
    if (!info) info = std::make_unique<ScriptInfo>();
    if (const char* s = FindStart(text.c_str())) info->prefix.assign(text.c_str(), s);
    CollectMacros(h.tables, text.data());
    BuildSceneList(*info, text.c_str());
    out->text = std::move(text);
    out->info = info.get();
    return 1;
}

inline ScriptHarness::~ScriptHarness() {
    while (state.contextStack) state.contextStack = std::move(state.contextStack->next);
    platform::useVirtualClock(false);
    host().fatalError = 0;
}

inline void ScriptHarness::addScript(const std::string& name, const std::string& text) {
    files[name] = text;
}

inline bool ScriptHarness::start(const std::string& text) {
    addScript("main.txt", text);
    return startFile("main.txt");
}

inline bool ScriptHarness::startFile(const std::string& name) {
    return PushScript(state, name) == 1;
}

inline void ScriptHarness::useMessageWindow() {
    window = std::make_unique<FakeMessageWindow>();
    state.ports.messageWindow = window.get();
    state.commands.SetCommandHandler("Text", &harness_detail::fakeText);
}

inline void ScriptHarness::clickAt(int f, uint8_t buttons) {
    inputs[f].buttonsPressed |= buttons;
}

inline void ScriptHarness::keysAt(int f, uint32_t pressed, uint32_t held) {
    inputs[f].keysPressed |= pressed;
    inputs[f].keysDown |= held;
}

inline int ScriptHarness::runFrame() {
    InputState& in = state.input;
    FrameInput now;
    if (auto it = inputs.find(frame); it != inputs.end()) now = it->second;
    in.keysBefore = in.keysDown;
    in.keysDown = now.keysDown | now.keysPressed;
    in.keysChanged = in.keysDown ^ in.keysBefore;
    in.keysPressed = now.keysPressed;
    in.keysReleased = in.keysChanged & in.keysBefore;
    in.buttonsBefore = in.buttonsDown;
    in.buttonsDown = now.buttonsPressed;
    in.buttonsChanged = in.buttonsDown ^ in.buttonsBefore;
    in.buttonsPressed = now.buttonsPressed;
    in.buttonsReleased = in.buttonsChanged & in.buttonsBefore;
    // The frame's click test: a click of pointer button 0 marks the window, otherwise the mark
    // is cleared (skip and held-skip modes leave it alone).
    if (window && (state.skipMode == 0 || state.skipMode == 2)) {
        window->clickSeen_ = (now.buttonsPressed & 1) != 0;
    }
    ++frame;
    platform::advanceVirtualClock(16);
    if (InterpreterPreStep(state) == 1) return lastResult = 1;
    lastResult = InterpreterLoop(context);
    return lastResult;
}

inline int ScriptHarness::run(int maxFrames) {
    int n = 0;
    while (n < maxFrames) {
        ++n;
        if (runFrame() == 0 || host().fatalError != 0) break;
    }
    return n;
}

inline const Value* ScriptHarness::var(const std::string& name) {
    VariableRecord* r = FindVariable(state, name);
    return r ? &r->value : nullptr;
}

// A value as its type letter and its text ("i:3", "s:abc"), so tests compare both at once.
inline std::string describeValue(const Value& v) {
    std::string text;
    ValueToText(v, text);
    switch (v.type) {
        case kTypeFlag:
            return "f:" + text;
        case kTypeInt:
            return "i:" + text;
        case kTypeFloat:
            return "F:" + text;
        case kTypeDouble:
            return "D:" + text;
        case kTypeString:
            return "s:" + text;
        default:
            return "0:";
    }
}

inline std::string ScriptHarness::show(const std::string& name) {
    const Value* v = var(name);
    return v ? describeValue(*v) : "<none>";
}

inline int ScriptHarness::queueMacro(const std::string& name) {
    MacroRecord* m = tables.findMacro(name.c_str());
    if (!m) return -1;
    return QueueMacro(state, m);
}

}  // namespace tov::testing
