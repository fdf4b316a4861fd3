// The screen-effect commands SetEffectReady and Effect.
#include <string>

#include "base/name_table.h"
#include "config/text_scan.h"
#include "render/render_state.h"
#include "render/screen_effects.h"
#include "render/sprite_tree.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/script_state.h"

namespace tov {

namespace {

constexpr size_t kWordSize = 64;

// The next argument's raw text (quotes kept) without taking it; false when there is none.
bool peek(ScriptState& s, std::string& out) {
    // The cursor is put back even when the read fails, so a caller can test an argument and still
    // leave it for the real read.
    const size_t cursor = s.argCursor;
    const bool got = TakeArgument(s, out, 256) != 0;
    s.argCursor = cursor;
    return got;
}

bool isDefault(const std::string& raw) {
    return compareNames(raw.c_str(), "Default") == 0;
}

// Searches inside the text, so one argument holding both words matches, and so does a longer word
// that merely contains one of them.
bool isOptionWord(const std::string& raw) {
    return findTextNoCase(raw.c_str(), "NOWAIT") || findTextNoCase(raw.c_str(), "NOLOCK");
}

// An optional number: absent, or followed by the option word, leaves 0.
int32_t optionalNumber(ScriptState& s) {
    std::string raw;
    // The option word is only peeked at, so it stays in place: the remaining numbers also become 0
    // and the options read still finds it.
    if (!peek(s, raw) || isOptionWord(raw)) return 0;
    int32_t value = 0;
    if (!GetArgInt(s, &value)) return 0;
    return value;
}

int CmdSetEffectReady(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    std::string name;
    if (!GetArgRaw(context.script, name, kWordSize)) return kCommandFailed;
    Sprite* sprite = FindSprite(*context.render, name.c_str());
    return PrepareEffect(*context.render, sprite) ? kCommandFinished : kCommandFailed;
}

// Reads the sprite, an optional effect name, up to three numbers and one options argument, then
// starts the effect. With 5 and NOWAIT after the sprite, there is no name, p1 is 5, p2 and p3 are
// 0, and the script does not wait.
int CmdEffect(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string spriteName;
    if (!GetArgRaw(s, spriteName, kWordSize)) return kCommandFailed;
    Sprite* sprite = FindSprite(r, spriteName.c_str());
    if (!sprite) return kCommandFailed;

    // The effect name is optional: a quoted text, or a bare word that is not a number.
    std::string effectName;
    bool named = false;
    std::string raw;
    // Default is not taken here. It stays for the test before the numbers, so a single Default
    // stands for both the name and all three numbers.
    if (peek(s, raw) && !isDefault(raw) && !isOptionWord(raw)) {
        if (raw.size() >= 2 && raw.front() == '"') {
            named = GetArgString(s, effectName, kWordSize) != 0;
            if (!named) return kCommandFailed;
        } else {
            // Trial read: a bare word that reads as a number is no name, and the cursor goes back
            // so that p1 gets it.
            const size_t cursor = s.argCursor;
            int32_t probe = 0;
            if (!GetArgInt(s, &probe)) {
                s.argCursor = cursor;
                if (!GetArgRaw(s, effectName, kWordSize)) return kCommandFailed;
                named = true;
            } else {
                s.argCursor = cursor;
            }
        }
    }
    int32_t p1 = 0, p2 = 0, p3 = 0;
    if (peek(s, raw) && isDefault(raw)) {
        GetArgRaw(s, raw, kWordSize);
    } else {
        p1 = optionalNumber(s);
        p2 = optionalNumber(s);
        p3 = optionalNumber(s);
    }
    std::string options;
    // Only one argument is read, so NOWAIT and NOLOCK must share it to apply together.
    if (peek(s, raw)) GetArgRaw(s, options, kWordSize);
    const bool noWait = findTextNoCase(options.c_str(), "NOWAIT") != nullptr;
    const bool noLock = findTextNoCase(options.c_str(), "NOLOCK") != nullptr;

    // Comes before the start, so the preparation is ended even if the effect then fails to start.
    EndPreparation(r, sprite);
    if (!r.ports.effect->startEffect(*sprite, named ? effectName.c_str() : nullptr, p1, p2, p3))
        return kCommandFailed;
    // The flags are set only after a successful start; a failed one leaves neither the script
    // waiting nor the selection locked.
    if (!noWait) {
        sprite->flags |= kSpriteEffectBusy;
        s.effectRunning = 1;
    }
    // If the lock is already held, this sprite is not marked, so the flag goes only to a sprite
    // whose effect set the lock itself.
    if (!noLock && !(s.status & kStatusSelectLocked)) {
        sprite->flags |= kSpriteEffectLocked;
        s.status |= kStatusSelectLocked;
    }
    return kCommandFinished;
}

}  // namespace

void RegisterEffectCommands(CommandTable& commands) {
    commands.SetCommandHandler("SetEffectReady", &CmdSetEffectReady);
    commands.SetCommandHandler("Effect", &CmdEffect);
}

}  // namespace tov
