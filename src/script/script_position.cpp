// Source positions of running commands.
#include "script/script_position.h"

#include <algorithm>

#include "config/script_tables.h"
#include "data/index_records.h"
#include "platform/platform.h"
#include "script/script_scan.h"
#include "script/script_state.h"

namespace tov {

// Text comes out as UTF-8, the names being stored in Shift-JIS. An entry with no owner record is
// named like a loose one, under "SCRIPT/".
std::string ScriptSourceName(const ScriptContext& context) {
    if (context.isMacro() || !context.info || !context.info->entry) return "";
    const FileEntry& entry = *context.info->entry;
    const std::string name = platform::sjisToUtf8(entry.name);
    const ArchiveRecord* owner = entry.owner;
    if (!owner || (owner->flags & kind::Loose)) return "SCRIPT/" + name;
    return platform::sjisToUtf8(owner->fileName) + ":" + name;
}

std::string CommandPosition(const ScriptState& state) {
    const ScriptContext* top = state.contextStack.get();
    if (!top) return "";
    const ScriptContext* ctx = top;
    std::string macro;
    // Walks outward from the innermost context. Only the first macro name found is kept, so with
    // nested macros the name shown is the innermost one while the line belongs to the script below
    // them.
    while (ctx && ctx->isMacro()) {
        if (ctx->macro && macro.empty()) macro = platform::sjisToUtf8(ctx->macro->name);
        ctx = ctx->next.get();
    }
    if (!ctx) return macro.empty() ? "" : "(macro " + macro + ")";
    uint32_t offset = ctx->pos;
    // commandStart is an offset into commandContext's text only, so it is used just when that
    // context is on top; a script reached through macros is placed by its own pos.
    if (ctx == top && ctx == state.commandContext) {
        // The command itself, not the line break before it.
        const std::string_view text(ctx->text.data(),
                                    std::min<size_t>(ctx->length, ctx->text.size()));
        offset = static_cast<uint32_t>(SkipScriptBlanks(text, state.commandStart));
    }
    std::string where = ScriptSourceName(*ctx);
    if (const uint32_t line = ctx->lines.lineAt(offset)) where += ":" + std::to_string(line);
    if (!macro.empty()) where += " (macro " + macro + ")";
    return where;
}

void SetCommandErrorCause(ScriptState& state, const std::string& cause) {
    // An empty cause leaves the slot open for a later one.
    if (state.errorCause.empty()) state.errorCause = cause;
}

}  // namespace tov
