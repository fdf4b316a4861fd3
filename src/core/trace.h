// The headless runner's command trace: one line per started command.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "script/script_ports.h"

namespace tov {

struct ScriptContext;

// Writes "FILE:LINE COMMAND" (UTF-8; the line where the command begins in the source as written,
// "SCRIPT/start.txt:12 Click"; a macro's command gets the line of its call and "(macro NAME)")
// for every command the interpreter starts.
class CommandTrace final : public CommandObserver {
  public:
    // Null when the file cannot be created (the reason is on stderr).
    static std::unique_ptr<CommandTrace> open(const std::string& path);
    ~CommandTrace() override;
    void commandStarted(const ScriptState& state, const CommandEntry& command) override;
    // Writes what is buffered. False when some of the trace could not be written.
    bool finish();

  private:
    explicit CommandTrace(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}
    std::unique_ptr<platform::File> file_;
    std::string buffer_;  // written out in blocks: one system call per line would dominate a run
    bool writeFailed_ = false;
};

}  // namespace tov
