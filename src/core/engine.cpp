// The entry point of a run: start-up, the message loops, shut-down and the headless outputs.
#include "core/engine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/directories.h"
#include "base/host.h"
#include "base/message.h"
#include "config/config_file.h"
#include "core/engine_links.h"
#include "core/game_thread.h"
#include "core/headless_input.h"
#include "core/menu_ids.h"
#include "core/movie.h"
#include "core/run_checks.h"
#include "core/run_output.h"
#include "core/sound_link.h"
#include "core/system_settings.h"
#include "core/trace.h"
#include "core/window_proc.h"
#include "plugin/native_draw.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace tov {

namespace {

std::string sjis(const char* utf8) {
    return platform::utf8ToSjis(utf8);
}

// The engine's random seed from the clock, as the original formed it.
uint32_t clockSeed() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const std::tm* local = std::localtime(&t);
    const int minute = local ? local->tm_min : 0;
    const int second = local ? local->tm_sec : 0;
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return platform::nowMs() / 3 + static_cast<uint32_t>(minute * second) +
           static_cast<uint32_t>(ms);
}

int createScreenImage(EngineSystem& e) {
    GameState& g = e.game;
    DrawSystemEntry& draw = e.plugins.draw;
    const WindowConfig& w = e.config.window;
    g.screen = abi::DrawSurface{};
    g.screen.width = static_cast<int16_t>(w.clientWidth);
    g.screen.height = static_cast<int16_t>(w.clientHeight);
    g.screen.bitsPerPixel = static_cast<int16_t>(e.config.bitCount);
    g.screen.full = {0, 0, w.clientWidth, w.clientHeight};
    g.screen.colorKey = 0x00FF00;
    if (!setUpScreenSurface(draw, g.screen, e.plugins.screenSurface, &g.screenAddress)) return 0;
    e.config.drawFlags |= kDrawFlagParity;
    g.screenCreated = true;
    return 1;
}

void applyDrawOutcome(EngineSystem& e, const DrawOutcome& outcome) {
    for (const MenuEnable& m : outcome.menu)
        if (m.command) e.menu.enable(static_cast<uint32_t>(m.command), m.state);
    e.config.drawFlags = outcome.drawFlags;
    e.config.bitCount = outcome.bitCount;
    if (outcome.followPluginMode) followPluginMode(e);
}

}  // namespace

std::string makeInstanceName(int32_t otherRun, const char* scriptTitle) {
    std::string name = sjis("とばるエンジンＥＸＥ");
    if (otherRun == 1) name += "(" + std::string(scriptTitle ? scriptTitle : "") + ")";
    return name;
}

void applyCommandLine(EngineSystem& e, const std::string& line) {
    if (line.find("-noflip") != std::string::npos) e.config.drawFlags &= ~kDrawFlagFlip;
    if (line.find("-debug") != std::string::npos) {
        e.debugFlags |= 1;
        e.config.configFlags |= kConfigFlagDebug;
    }
}

int initialise(EngineSystem& e) {
    Host& h = host();
    // 1. Defaults.
    int desktopWidth = 0, desktopHeight = 0;
    if (e.backend) e.backend->desktopSize(&desktopWidth, &desktopHeight);
    e.config.setDefaults(desktopWidth, desktopHeight);
    h.baseDirectory =
        e.options.gameDirectory.empty() ? platform::workingDirectory() : e.options.gameDirectory;
    if (h.baseDirectory.empty() || !platform::isDirectory(h.baseDirectory)) {
        const std::string text =
            sjis("カレントディレクトリを取得できません。") + sjis((" " + h.baseDirectory).c_str());
        showMessage(text.c_str(), sjis("初期化中のエラー").c_str(), kMessageOk);
        return 0;
    }
    e.window.valid = 1;
    // 2. Configuration.
    restoreBaseDirectory();
    if (!loadConfiguration(e.config, e.game.tables, e.options.rebuildConfig)) {
        showMessage(sjis(configurationFailure().c_str()).c_str(), sjis("初期化中のエラー").c_str(),
                    kMessageOk);
        return 0;
    }
    if (e.config.screenMode != 2) e.config.screenMode = 1;
    // 3. Command line.
    e.instanceName = makeInstanceName(e.config.otherRun, e.config.scriptTitle.data());
    std::string line = e.options.commandLine;
    if (e.options.debug) line += " -debug";
    if (e.options.noFlip) line += " -noflip";
    applyCommandLine(e, line);
    // 4. Single instance. A headless run shows no window and uses no device, so it takes no
    // lock: authors run their games' tests side by side (and beside the game they play).
    if (!e.options.headless) e.instanceLock = platform::InstanceLock::acquire(e.instanceName);
    if (!e.options.headless && !e.instanceLock) {
        const std::string text = sjis("%sはすでに起動中です");
        const std::string shown =
            text.substr(0, text.find("%s")) + e.instanceName + text.substr(text.find("%s") + 2);
        showMessage(shown.c_str(), sjis("起動エラー").c_str(), kMessageOk);
        return 0;
    }
    // 5. The main window (hidden until start-up is complete in the original; the backends
    // open it at once, which changes nothing the game can see).
    e.menu.load();
    e.window.hasMenu = e.config.window.menu && e.config.screenMode == 1;
    platform::WindowSetup setup;
    setup.title = e.config.window.title.data();
    setup.clientWidth = e.config.window.clientWidth;
    setup.clientHeight = e.config.window.clientHeight;
    setup.x = e.config.window.x;
    setup.y = e.config.window.y;
    setup.fullScreen = e.config.screenMode == 2;
    if (!e.backend || !e.backend->openWindow(setup)) return 0;
    e.window.open = true;
    if (e.config.defaultSystemCursor == 1) showSystemCursor(e, +1);
    if (!(e.config.drawFlags & kDrawFlagSystemCursor)) showSystemCursor(e, -1);
    // 6, 7. Input and sound.
    InputStart input;
    input.inputRequest = e.config.inputRequest;
    input.inputAux = e.config.inputAux;
    input.window = e.backend.get();
    input.pointerX = &e.game.pointerX;
    input.pointerY = &e.game.pointerY;
    if (!loadInputSystem(e.plugins.input, input)) return 0;
    if (!loadSoundSystem(e.plugins.sound, e.config.soundSystemName.data(), e.backend.get()))
        return 0;
    // 8. Draw.
    DrawStart draw;
    draw.drawSystemName = e.config.drawSystemName.data();
    draw.drawFlags = e.config.drawFlags;
    draw.screenMode = e.config.screenMode;
    draw.bitCount = e.config.bitCount;
    draw.refresh60 = false;  // the setting variables do not exist yet
    draw.clientWidth = e.config.window.clientWidth;
    draw.clientHeight = e.config.window.clientHeight;
    draw.window = e.backend.get();
    DrawOutcome outcome;
    if (!loadDrawSystem(e.plugins.draw, draw, &outcome)) return 0;
    applyDrawOutcome(e, outcome);
    h.ui = &e.links;
    // 9. Command plug-ins.
    if (!loadCommandPlugins(e.plugins.commands)) return 0;
    // 10. The game state.
    if (!initGameState(e)) return 0;
    // 11. Shown, and active as the system reports a newly shown window.
    updateClientRect(e);
    syncMenu(e);
    e.appActive = 1;
    e.initialised = 1;
    return 1;
}

int initGameState(EngineSystem& e) {
    GameState& g = e.game;
    ScriptState& s = g.script;
    s.random.seed(e.options.seed ? *e.options.seed : clockSeed());
    RegisterBuiltinCommands(s.commands);
    AttachScriptTables(s, &g.tables);
    connectSubsystems(e);
    // After the subsystems have installed their handlers, so that a module's command named like
    // a built-in one replaces it.
    registerCommandPlugins(e.plugins.commands, s.commands);
    if (!e.options.traceFile.empty()) {
        e.trace = CommandTrace::open(e.options.traceFile);
        s.ports.observer = e.trace.get();
    }
    adaptGameMenu(e.menu, e.config.configFlags);
    s.messageSpeed = 1;
    g.effectMode = 0;
    s.autoTimer = -1.0f;
    s.autoWait = 200;
    s.autoMax = 15000;
    s.autoMin = 2000;
    s.startScript = e.config.startScript.data();
    g.mainVolumeAtStart = soundMasterVolumeAtStart(e);
    if (!createStartVariables(e, g.mainVolumeAtStart)) return 0;
    if (!loadEffects(e.plugins.effects)) return 0;
    if (!createScreenImage(e)) return 0;
    attachScreen(e);
    const bool rebuild = (e.config.configFlags & kConfigFlagInitRun) || e.config.rebuildDataIndex;
    if (!s.ports.persistence->readSystemData(rebuild)) return 0;
    SetIntVar(s, s.systemVariables, "DEBUG", 0);
    if (!PushScript(s, s.startScript)) {
        // The original ended here without a word; the author is told what is missing.
        const std::string why = startScriptFailure(s.startScript, e.config.textConfigLoaded != 0,
                                                   !e.config.configText.empty());
        std::string text = sjis(("スタートスクリプトを読み込めません: " + why).c_str());
        // It may have been in an archive that could not be read.
        for (const std::string& archive : g.dataIndex.unreadArchives)
            text += "\n" + sjis("読み込めないアーカイブ: ") + archive;
        showMessage(text.c_str(), sjis("初期化中のエラー").c_str(), kMessageOk);
        return 0;
    }
    runSettingHandlersOnce(e);
    const bool window = e.config.screenMode == 1;
    e.menu.check(kCmdWindowMode, window);
    e.menu.check(kCmdFullScreenMode, !window);
    const int32_t depth = e.config.bitCount;
    if (depth == 16 || depth == 24 || depth == 32) {
        e.menu.check(kCmdDepth16, depth == 16);
        e.menu.check(kCmdDepth24, depth == 24);
        e.menu.check(kCmdDepth32, depth == 32);
    }
    return attachSettingActions(e);
}

int shutdown(EngineSystem& e) {
    if (e.initialised) e.game.script.ports.persistence->writeSystemData();
    releaseSubsystems(e);
    if (e.game.screenCreated && e.plugins.draw.ReleaseData)
        e.plugins.draw.ReleaseData(&e.game.screen);
    e.game.screenCreated = false;
    e.plugins.releaseAll();
    return 1;
}

void dispatchPending(EngineSystem& e, bool countsAsStall) {
    PostedCommand c;
    platform::WindowEvent ev;
    while (!e.quitPosted) {
        if (e.takeCommand(&c)) {
            menuCommand(e, c);
            continue;
        }
        if (!e.backend || !e.backend->pollEvent(&ev)) break;
        if (countsAsStall) host().frameTimer.timingReset = 1;
        windowEvent(e, ev);
    }
    syncMenu(e);
}

// The longest the main thread sleeps waiting for an event while the game runs: nothing is
// known to need it without waking it, so this only bounds what an unforeseen change waits.
constexpr uint32_t kIdleWaitMs = 1000;

void messageLoop(EngineSystem& e) {
    platform::WindowEvent ev;
    while (!e.quitPosted) {
        dispatchPending(e, false);
        if (e.quitPosted) break;
        presentPendingFrame();
        // A movie is drawn here at its own pace, between the game's frames.
        const bool movie = PresentMovieFrame(e);
        e.loopSignal->set();
        // Between events the main thread has nothing to do: the game thread wakes it for a
        // frame to show, a command, a box or a changed menu. A movie is drawn at its own pace,
        // and a run of a given number of frames is looked at often enough to end in time.
        const uint32_t waitMs = movie ? 5 : e.options.frames >= 0 ? 100 : kIdleWaitMs;
        const bool got = e.backend->waitEvent(&ev, waitMs);
        e.mainWantsTurn = true;
        e.loopSignal->wait();
        e.mainWantsTurn = false;
        presentPendingFrame();
        if (e.options.frames >= 0 && e.framesRun >= static_cast<uint64_t>(e.options.frames)) {
            e.end = RunEnd::FramesDone;
            break;
        }
        if (got) {
            // The game waited while the message is handled: the next frame does not count it.
            host().frameTimer.timingReset = 1;
            windowEvent(e, ev);
        }
    }
}

void headlessLoop(EngineSystem& e, InputScript& input) {
    uint64_t frame = 0;
    std::vector<platform::WindowEvent> due;
    while (!e.quitPosted) {
        due.clear();
        input.take(frame, &due);
        for (const platform::WindowEvent& ev : due) platform::injectEvent(*e.backend, ev);
        dispatchPending(e, true);
        if (e.quitPosted || e.gameThreadEnded) break;
        if (e.options.frames >= 0 && frame >= static_cast<uint64_t>(e.options.frames)) {
            e.end = RunEnd::FramesDone;
            break;
        }
        const bool runs = e.appActive || (e.config.configFlags & kConfigFlagUnactiveRun);
        if (!runs && input.finished()) {
            // Nothing will ever make the game active again.
            e.end = RunEnd::Quit;
            break;
        }
        // Between two frames the virtual clock moves by one nominal frame duration (16 or 17 ms
        // at 60 frames per second, so that the durations add up to whole seconds).
        const double frameMs = host().frameTimer.frameMs > 0 ? host().frameTimer.frameMs : 16.0;
        const auto at = [&](uint64_t k) { return std::llround(static_cast<double>(k) * frameMs); };
        if (frame > 0)
            platform::advanceVirtualClock(static_cast<uint32_t>(at(frame) - at(frame - 1)));
        if (runs) {
            e.stepSignal->set();
            e.loopSignal->set();
            e.frameDone->wait();
            e.loopSignal->wait();
            // A frame flipped on the game thread is shown by the thread that owns the window,
            // and so is a movie, at the time of this frame on the virtual clock.
            presentPendingFrame();
            PresentMovieFrame(e);
        }
        // What plays during this frame is mixed before the clock moves on to the next one, so
        // that a run of N frames gives N frames' worth of sound.
        platform::renderAudio(*e.backend,
                              platform::nowMs() + static_cast<uint32_t>(at(frame + 1) - at(frame)));
        ++frame;
    }
    dispatchPending(e, false);
}

int runEngine(const RunOptions& options) {
    InputScript input;
    if (!options.inputFile.empty()) {
        std::optional<std::vector<uint8_t>> bytes = platform::readFile(
            options.inputFile, platform::kReadFileLimit, platform::File::Kinds::Streams);
        std::string error;
        if (!bytes) {
            std::fprintf(stderr, "tov: cannot read the input file %s\n", options.inputFile.c_str());
            return kExitBadInvocation;
        }
        if (!input.parse(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                &error)) {
            std::fprintf(stderr, "tov: %s: %s\n", options.inputFile.c_str(), error.c_str());
            return kExitBadInvocation;
        }
    }
    if (const std::string problem = checkRunPaths(options); !problem.empty()) {
        std::fprintf(stderr, "tov: %s\n", problem.c_str());
        return kExitBadInvocation;
    }
    resetHost();
    auto engine = std::make_unique<EngineSystem>();
    EngineSystem& e = *engine;
    e.options = options;
    const bool stepping = options.headless && !options.realTime;
    if (options.headless) {
        platform::useVirtualClock(stepping);
        platform::HeadlessOptions headless;
        headless.answers = options.answers;
        headless.recordAudio = !options.audioOutFile.empty();
        e.backend = platform::createHeadlessBackend(headless);
        if (stepping) {
            e.stepSignal = std::make_unique<platform::Event>(platform::Event::Reset::Auto, false);
            e.frameDone = std::make_unique<platform::Event>(platform::Event::Reset::Auto, false);
        }
    } else {
        std::string error;
        e.backend = platform::createSdlBackend(&error);
        if (!e.backend) {
            std::fprintf(stderr, "tov: no window can be opened: %s\n", error.c_str());
            return kExitGameError;
        }
    }
    Host& h = host();
    h.backend = e.backend.get();
    h.ui = &e.links;

    bool started = initialise(e) != 0;
    if (started) started = startGameThread(e) != 0;
    if (started) {
        if (stepping)
            headlessLoop(e, input);
        else
            messageLoop(e);
        stopGameThread(e);
    } else {
        e.end = RunEnd::Error;
    }
    // An output that was asked for and is missing fails the run: a test runner must not take it
    // for a pass.
    bool written = true;
    if (!options.dumpVarsFile.empty() && !writeVariablesJson(e.game.script, options.dumpVarsFile)) {
        std::fprintf(stderr, "tov: cannot write %s\n", options.dumpVarsFile.c_str());
        written = false;
    }
    if (!options.screenshotFile.empty() && !writeScreenshot(e, options.screenshotFile)) {
        std::fprintf(stderr, "tov: cannot write %s\n", options.screenshotFile.c_str());
        written = false;
    }
    if (!options.audioOutFile.empty() && !writeAudioOut(e, options.audioOutFile)) {
        std::fprintf(stderr, "tov: cannot write %s\n", options.audioOutFile.c_str());
        written = false;
    }
    bool traced = false;
    if (e.trace) {
        e.game.script.ports.observer = nullptr;
        traced = e.trace->finish();
        e.trace.reset();
    }
    if (!options.traceFile.empty() && started && !traced) written = false;
    shutdown(e);

    const int status = (e.end == RunEnd::Error || h.fatalError != 0) ? kExitGameError
                       : written                                     ? kExitOk
                                                                     : kExitBadInvocation;
    h.ui = &nullHostUi();
    h.loopSignal = nullptr;
    h.backend = nullptr;
    engine.reset();
    if (stepping) platform::useVirtualClock(false);
    return status;
}

}  // namespace tov
