// The command trace of the headless runner.
#include "core/trace.h"

#include <cstdio>

#include "config/script_tables.h"
#include "data/data_index.h"
#include "script/command_table.h"
#include "script/script_position.h"
#include "script/script_state.h"

namespace tov {

namespace {

// This is a threshold, not a fixed block size. The buffer is checked after a whole line has been
// added, so a block can run past 64 KiB but never splits a line.
constexpr size_t kBlock = 64 * 1024;

}  // namespace

std::unique_ptr<CommandTrace> CommandTrace::open(const std::string& path) {
    auto file =
        platform::File::open(path, platform::File::Mode::Write, platform::File::Kinds::Streams);
    if (!file) {
        std::fprintf(stderr, "tov: cannot write the trace %s\n", path.c_str());
        return nullptr;
    }
    return std::unique_ptr<CommandTrace>(new CommandTrace(std::move(file)));
}

CommandTrace::~CommandTrace() {
    finish();
}

void CommandTrace::commandStarted(const ScriptState& state, const CommandEntry& command) {
    // Without a script position the column holds "-", so each line still starts with a place
    // followed by a space.
    std::string where = CommandPosition(state);
    if (where.empty()) where = "-";
    buffer_ += where + " " + platform::sjisToUtf8(command.name) + "\n";
    if (buffer_.size() >= kBlock) {
        if (file_->write(buffer_.data(), buffer_.size()) != buffer_.size()) writeFailed_ = true;
        buffer_.clear();
    }
}

// The destructor calls this too, so it can run twice. Clearing the buffer keeps the second run
// from repeating lines, and writeFailed_ is never reset, so a block that failed earlier in the run
// still makes the result false.
bool CommandTrace::finish() {
    if (!file_) return false;
    if (file_->write(buffer_.data(), buffer_.size()) != buffer_.size()) writeFailed_ = true;
    if (!file_->flush()) writeFailed_ = true;
    buffer_.clear();
    if (writeFailed_) std::fprintf(stderr, "tov: cannot write the whole trace\n");
    return !writeFailed_;
}

}  // namespace tov
