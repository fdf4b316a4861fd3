// The calls the script layer makes into the layers above it, each behind a small interface that
// the owner of the script state hands down. Every port has a null implementation, the default.
#pragma once

#include <cstdint>
#include <string_view>

namespace tov {

struct CommandEntry;
struct LoadedScript;
struct ScriptState;
struct Sprite;
struct TriggerList;

// The message window as the interpreter sees it (the text subsystem implements it).
struct MessageWindowPort {
    virtual ~MessageWindowPort() = default;
    // Whether there is a message window at all; every other call assumes there is.
    virtual bool present() const = 0;
    // Takes text up to the next '#' (looked for from the second byte on); the position after
    // the text taken, or null when nothing was taken.
    virtual const char* appendText(const char* text) = 0;
    virtual void clearText() = 0;
    virtual void setVisible(bool visible) = 0;
    // The window's "a click was seen" state.
    virtual bool clickSeen() const = 0;
    virtual void setClickSeen(bool seen) = 0;
    // Characters revealed on the current page.
    virtual int32_t revealedCount() const = 0;
    // True while the window's voice slot is playing.
    virtual bool voicePlaying() const = 0;
};

// The sprites as the interpreter's reset and waits see them (the render subsystem).
struct PresentationPort {
    virtual ~PresentationPort() = default;
    // True while a sprite is busy with a screen effect.
    virtual bool anySpriteBusy() = 0;
    virtual void hideCursorSprite(Sprite* sprite) = 0;
    // Ends effects and motions, clears the running actions and marks the sprites changed.
    virtual void resetPresentation() = 0;
};

// Re-evaluation of the triggers that watch a variable (the actions code).
struct TriggerPort {
    virtual ~TriggerPort() = default;
    virtual void checkTriggers(TriggerList* triggers) = 0;
};

// Saved games and the system data file.
struct PersistencePort {
    virtual ~PersistencePort() = default;
    // At start-up: reads the system data file and checks the data index against the archives,
    // or rebuilds it (always with forceRebuild); 1, or 0 when the start-up must fail.
    virtual int readSystemData(bool forceRebuild) = 0;
    virtual void writeSystemData() = 0;
    // One step of a pending load; 0 when the load is over.
    virtual int runPendingLoad() = 0;
};

// The host window around the game.
struct HostPort {
    virtual ~HostPort() = default;
    // Posts a menu command to the main window; 1 when posted.
    virtual int postMenuCommand(uint32_t command) = 0;
    // Pacing, composition and flip of a frame that only runs a pending load.
    virtual void presentFrame() = 0;
};

// Where scripts come from when not from the state's data index (tests, tools).
struct ScriptSourcePort {
    virtual ~ScriptSourcePort() = default;
    // 1 with out filled, 0 when not found.
    virtual int loadScript(ScriptState& state, std::string_view name, LoadedScript* out) = 0;
};

// Runs the handlers of command modules (the plug-in host), which reach the script state only
// through the host's callbacks. The result is one of the handler results.
struct ModuleCommandPort {
    virtual ~ModuleCommandPort() = default;
    virtual int runModuleCommand(ScriptState& state, const CommandEntry& command) = 0;
};

// Hears of every command the interpreter starts (the trace of a headless run). Not a default
// port: the interpreter calls it only when one is set, so an untraced run pays one test.
struct CommandObserver {
    virtual ~CommandObserver() = default;
    virtual void commandStarted(const ScriptState& state, const CommandEntry& command) = 0;
};

// The null implementations: they answer "nothing there", and the ones asked to act report once
// in the debug log that the subsystem is not available.
MessageWindowPort& nullMessageWindow();
PresentationPort& nullPresentation();
TriggerPort& nullTriggers();
PersistencePort& nullPersistence();
HostPort& nullHostPort();
ModuleCommandPort& nullModuleCommands();

// The ports of one script state; never null.
struct ScriptPorts {
    MessageWindowPort* messageWindow = &nullMessageWindow();
    PresentationPort* presentation = &nullPresentation();
    TriggerPort* triggers = &nullTriggers();
    PersistencePort* persistence = &nullPersistence();
    HostPort* host = &nullHostPort();
    ModuleCommandPort* modules = &nullModuleCommands();
    // Null: scripts come from the data index.
    ScriptSourcePort* scripts = nullptr;
    // Null: nobody listens.
    CommandObserver* observer = nullptr;
};

}  // namespace tov
