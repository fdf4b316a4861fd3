// The command table: one entry per script command, found by name or by longest prefix.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/name_table.h"
#include "plugin/abi.h"
#include "script/command_context.h"

namespace tov {

// Handler results.
enum CommandResult : int {
    kCommandFinished = 0,
    kCommandRunning = 1,
    kCommandFailed = 2,
    kCommandStop = 3,
};

// Built-in handlers get the context of the command: the script state and the subsystems.
using CommandHandler = int (*)(CommandContext& context);

// Command flag bits.
inline constexpr uint32_t kCmdNeedsArgs = 0x1;
inline constexpr uint32_t kCmdContinues = 0x2;
inline constexpr uint32_t kCmdTextWait = 0x4;
inline constexpr uint32_t kCmdTextLike = 0x8;
inline constexpr uint32_t kCmdWaiting = 0x10;
inline constexpr uint32_t kCmdEndsFrame = 0x20;
inline constexpr uint32_t kCmdLockLike = 0x40000;

// Number meaning "the next free number" (10000 plus the entries already in the table).
inline constexpr uint16_t kNextCommandNumber = 10000;

struct CommandEntry {
    char name[64] = {};
    uint16_t number = 0;
    uint16_t reserved = 0;
    uint32_t flags = 0;
    CommandHandler handler = nullptr;
    // A command module's handler (no parameters, the module's calling convention); when set, the
    // interpreter runs it through the script state's module port instead of handler.
    abi::CommandProcFn moduleHandler = nullptr;
};

// The table owns its entries. A registration under an existing name replaces the entry in the
// table; the replaced entry stays alive (a running command may still point at it).
struct CommandTable {
    NameTable<CommandEntry> table;
    std::vector<std::unique_ptr<CommandEntry>> entries;
    // The entries of the table by the lower-cased first byte of their names, longest name
    // first: the interpreter's prefix look-up runs for every command. Rebuilt after a
    // registration.
    std::vector<CommandEntry*> byInitial[256];
    bool indexStale = true;
    // Raised by every registration, so that remembered look-ups can tell they are stale.
    uint32_t generation = 1;

    // A leading '#' is skipped, names are cut to 63 bytes (never inside a double-byte
    // character), number 10000 becomes 10000 + count. 1, or 0 with fatalError 1 when memory runs
    // out (the entry is then not added). An empty name gets 0 without fatalError.
    int RegisterCommand(uint16_t number, std::string_view name, uint32_t flags,
                        CommandHandler handler, uint16_t reserved = 0);
    // RegisterCommand (kNextCommandNumber, name, flags, no built-in handler) for a command
    // module's command, whose handler is the module's.
    int RegisterModuleCommand(std::string_view name, uint32_t flags, abi::CommandProcFn handler);
    // Replaces the handler of a registered command (later subsystems install theirs). 1, or 0
    // when no command has that exact name.
    int SetCommandHandler(std::string_view name, CommandHandler handler);
    // The longest registered name that begins text (a leading '#' is skipped); *nameLength gets
    // the bytes consumed ('#' included). Null when none; text beginning with a double-byte
    // character never matches.
    CommandEntry* FindCommandPrefix(const char* text, size_t* consumed);
    // Exact look-up of the name after a leading '#'; null when text does not start with '#'.
    CommandEntry* FindCommandByName(std::string_view text) const;
    uint32_t count() const { return table.count(); }

  private:
    void rebuildIndex();
};

// Registers the 104 built-in commands in their fixed order. Commands whose subsystem is not
// built yet get a handler that reports the command error.
void RegisterBuiltinCommands(CommandTable& commands);

// The handler that stands for a command whose subsystem has not installed its own: it fails,
// so that the interpreter reports the command error instead of pretending the command ran.
int UnavailableCommand(CommandContext& context);

}  // namespace tov
