// The command plug-in host: every "Command*" module of the game, its commands and the callbacks
// through which their handlers read arguments and variables.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "plugin/abi.h"
#include "script/script_ports.h"

namespace tov {

struct CommandTable;

// One command of a module.
struct CommandPluginEntry {
    char name[64] = {};
    abi::CommandProcFn handler = nullptr;  // the export name + "Proc"; null when missing
    const char* nameText = nullptr;        // the module's own text of the name
    uint16_t flags = 0;                    // the module's flags, unknown bits cleared
    uint16_t index = 0;                    // the position in the module's list
};

struct CommandPluginSystem {
    CommandPluginSystem() = default;
    CommandPluginSystem(const CommandPluginSystem&) = delete;
    CommandPluginSystem& operator=(const CommandPluginSystem&) = delete;
    // The entries go before the modules whose names they point at.
    ~CommandPluginSystem() { entries.clear(); }

    int32_t loaded = 0;
    std::vector<std::unique_ptr<platform::Library>> modules;  // kept for the life of the host
    std::vector<CommandPluginEntry> entries;
    // Handed to every module's InitCommand; the callback words outlive the load.
    abi::CommandHostTable table{};
};

// Limits of the interface; a module beyond them is taken as damaged and skipped.
inline constexpr uint32_t kMaxCommandsPerModule = 1024;
inline constexpr size_t kMaxModuleNameLength = 31;
inline constexpr size_t kMaxCommandNameLength = 59;
// The flag bits a module's command may carry (the low 16 bits of the built-in flags).
inline constexpr uint16_t kModuleCommandFlags = 0x3F;

// Loads every module of "DLL" whose name is "Command" followed by its interface number, in
// enumeration order, and lists its commands. A module that fails a test is freed and skipped (with
// a line in the debug log when it misbehaved through the interface). 1, also without any module;
// 0 with fatalError 1 when memory runs out. An earlier load is dropped first.
int loadCommandPlugins(CommandPluginSystem& system);

// Registers every entry with a handler, in order, after the built-in commands: a name that is
// already registered is replaced. An entry without its handler is left out (and logged).
void registerCommandPlugins(const CommandPluginSystem& system, CommandTable& commands);

// The module port of a script state: runs a module's handler with the callbacks bound to that
// state. An unknown result ends the command with a line in the debug log.
ModuleCommandPort& commandModuleRunner();

// The callbacks' words of the host table (what loadCommandPlugins writes for interface 0).
void fillCommandCallbacks(abi::CommandHostTable& table);

// While alive, the host callbacks act on state (null: they answer 0). The one pointer of the
// plug-in boundary: set only around a module's handler and its initialisation.
class CallbackStateScope {
  public:
    explicit CallbackStateScope(ScriptState* state);
    ~CallbackStateScope();
    CallbackStateScope(const CallbackStateScope&) = delete;
    CallbackStateScope& operator=(const CallbackStateScope&) = delete;

  private:
    ScriptState* previous_;
};

}  // namespace tov
