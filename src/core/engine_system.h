// The host object: window descriptor, configuration, threads and events, plug-ins, game state.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/rect.h"
#include "config/configuration.h"
#include "core/engine_links.h"
#include "core/game_menu.h"
#include "core/game_state.h"
#include "core/run_options.h"
#include "core/system_settings.h"
#include "core/trace.h"
#include "platform/platform.h"
#include "plugin/plugin_host.h"

namespace tov {

// Window-state flag bits of the descriptor.
inline constexpr uint8_t kWindowMenuShown = 0x1;       // menu bar shown in full screen
inline constexpr uint8_t kWindowPointerOutside = 0x2;  // pointer outside the client area

// The window descriptor beyond what the configuration sets (that part is config.window).
struct MainWindowDesc {
    int32_t valid = 0;
    bool open = false;  // the window exists (the handle of the original)
    int32_t extraWidth = 0;
    int32_t extraHeight = 0;
    int32_t savedX = 0;
    int32_t savedY = 0;
    Rect clientRect{};  // screen coordinates
    bool hasMenu = false;
    uint8_t stateFlags = 0;
};

// A menu command posted to the main window: the identifier and its long parameter (the 0/1 word
// of 40002 and 40065). For 40006 and 40062 block points at the poster's text followed by its
// caption (two zero-terminated Shift-JIS strings); 40006 sets its first byte to 0 on "no".
struct PostedCommand {
    uint32_t id = 0;
    int32_t param = 0;
    char* block = nullptr;
};

// Why the run ended, for the exit status.
enum class RunEnd { None, ScriptEnded, Quit, FramesDone, Error };

struct EngineSystem {
    EngineSystem();
    ~EngineSystem();
    EngineSystem(const EngineSystem&) = delete;
    EngineSystem& operator=(const EngineSystem&) = delete;

    std::atomic<int32_t> appActive{0};
    // The system cursor's display count: shown while it is 0 or more.
    int32_t cursorCount = 0;
    // The window was destroyed: the quit message ends the message loop.
    bool quitPosted = false;
    uint16_t debugFlags = 0;
    std::array<uint16_t, 3> debugCounters{};
    std::string instanceName;  // Shift-JIS
    std::atomic<int32_t> initialised{0};
    Configuration config;
    MainWindowDesc window;

    std::unique_ptr<platform::Backend> backend;
    std::unique_ptr<platform::InstanceLock> instanceLock;
    std::unique_ptr<platform::Event> loopSignal;
    std::unique_ptr<platform::Event> activeSignal;
    // Headless runs step the game thread one frame at a time through these two.
    std::unique_ptr<platform::Event> stepSignal;
    std::unique_ptr<platform::Event> frameDone;
    std::thread gameThread;
    std::atomic<bool> gameThreadEnded{false};
    // The main thread waits for the turn: the game thread lets it have the turn before it takes
    // the turn again (the events do not hand the signal to a waiter by themselves).
    std::atomic<bool> mainWantsTurn{false};

    GameMenu menu;
    // What the backend was last given: the menu's version and the bar's visibility; and the
    // height of the full-screen band in which the pointer shows the bar.
    uint32_t menuVersionShown = 0xFFFFFFFFu;
    int menuVisibleShown = -1;
    std::atomic<int32_t> menuBandHeight{20};
    PluginHost plugins;
    // Before the game state: the game's ports point here until the game state is gone.
    EngineLinks links{*this};
    // The settings' change actions (the trigger steps on the setting variables point here).
    std::vector<std::unique_ptr<SettingAction>> settingActions;
    GameState game;

    RunOptions options;
    // The host path of "SAVEDATA" once found, and whether the player was told that the system
    // data file cannot be written (once per run).
    std::string saveDirectory;
    bool systemDataErrorShown = false;
    // The keys of the system data file come from a generator of their own: drawn from the
    // script's, they would make the random numbers a script sees depend on whether the file
    // was there, and a run with a fixed seed would not repeat.
    std::mt19937 keyRandom{std::random_device{}()};
    // The command trace of a headless run (--trace), while one is written.
    std::unique_ptr<CommandTrace> trace;
    // What the window showed when it was destroyed (kept for --screenshot).
    std::vector<uint32_t> lastFrame;
    int lastFrameWidth = 0;
    int lastFrameHeight = 0;
    RunEnd end = RunEnd::None;
    std::atomic<uint64_t> framesRun{0};

    // Posts a command to the main window (thread-safe; wakes the main loop).
    void postCommand(uint32_t id, int32_t param = 0);
    void postBlockCommand(uint32_t id, char* block);
    // Takes the oldest posted command; false when there is none.
    bool takeCommand(PostedCommand* out);

    // The command line as one text (the original searched it for "-debug" and "-noflip").
    std::string commandLine;

  private:
    std::mutex postedMutex_;
    std::deque<PostedCommand> posted_;
};

}  // namespace tov
