// The command trace: each command handler wrapped by a small function that knows its slot.
#include "core/trace.h"

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "config/script_tables.h"
#include "core/engine_system.h"
#include "platform/platform.h"
#include "script/command_table.h"

namespace tov {

namespace {

constexpr size_t kMaxTraced = 1024;

struct TraceState {
    std::unique_ptr<platform::File> file;
    std::string buffer;  // written out in blocks: one system call per line would dominate a run
    CommandHandler original[kMaxTraced] = {};
    CommandEntry* entry[kMaxTraced] = {};
    size_t lastSlot = kMaxTraced;
    const ScriptContext* lastContext = nullptr;
    uint32_t lastPos = 0;
    int lastResult = kCommandFinished;
};
TraceState gTrace;

std::string contextName(const ScriptContext* ctx) {
    if (!ctx) return "-";
    if (ctx->macro) return platform::sjisToUtf8(ctx->macro->name);
    if (ctx->info && ctx->info->entry) return platform::sjisToUtf8(ctx->info->entry->name);
    return "?";
}

int tracedCall(size_t slot) {
    TraceState& t = gTrace;
    const ScriptContext* ctx = gScript ? gScript->contextStack.get() : nullptr;
    const uint32_t pos = ctx ? ctx->pos : 0;
    const bool continues = slot == t.lastSlot && ctx == t.lastContext && pos == t.lastPos &&
                           t.lastResult == kCommandRunning;
    if (!continues && t.file) {
        t.buffer += contextName(ctx) + " " + std::to_string(pos) + " " +
                    platform::sjisToUtf8(t.entry[slot]->name) + "\n";
        if (t.buffer.size() >= 64 * 1024) {
            t.file->write(t.buffer.data(), t.buffer.size());
            t.buffer.clear();
        }
    }
    const int result = t.original[slot] ? t.original[slot]() : kCommandFailed;
    t.lastSlot = slot;
    // The context may be gone after End; only its identity is compared later.
    t.lastContext = gScript ? gScript->contextStack.get() : nullptr;
    t.lastPos = t.lastContext ? t.lastContext->pos : 0;
    if (t.lastContext != ctx || t.lastPos != pos)
        t.lastResult = kCommandFinished;
    else
        t.lastResult = result;
    return result;
}

template <size_t I>
int traced() {
    return tracedCall(I);
}

template <size_t... I>
constexpr std::array<CommandHandler, sizeof...(I)> makeWrappers(std::index_sequence<I...>) {
    return {&traced<I>...};
}

const std::array<CommandHandler, kMaxTraced> kWrappers =
    makeWrappers(std::make_index_sequence<kMaxTraced>{});

}  // namespace

bool installTrace(EngineSystem& engine, const std::string& path) {
    TraceState& t = gTrace;
    t = TraceState{};
    t.file = platform::File::open(path, platform::File::Mode::Write);
    if (!t.file) {
        std::fprintf(stderr, "tov: cannot write the trace %s\n", path.c_str());
        return false;
    }
    CommandTable& commands = engine.game.script.commands;
    size_t slot = 0;
    for (std::unique_ptr<CommandEntry>& entry : commands.entries) {
        if (slot >= kMaxTraced) break;
        t.original[slot] = entry->handler;
        t.entry[slot] = entry.get();
        entry->handler = kWrappers[slot];
        ++slot;
    }
    return true;
}

void finishTrace(EngineSystem&) {
    if (gTrace.file) {
        gTrace.file->write(gTrace.buffer.data(), gTrace.buffer.size());
        gTrace.file->flush();
    }
    gTrace.buffer.clear();
    gTrace.file.reset();
}

}  // namespace tov
