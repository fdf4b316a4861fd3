// The dialog commands MessageBox, GetYesNoMessage, GetStringMessage and ApearMenu: each fills
// the dialog exchange, asks the main window for the dialog and waits frame by frame until the
// window has closed it.
#include <cstring>
#include <string>

#include "config/text_scan.h"
#include "script/arguments.h"
#include "script/commands.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

void suspendLock(ScriptState& st) {
    st.status &= ~kStatusLockSuspended;
    if (st.status & kStatusLocked) {
        st.status &= ~kStatusLocked;
        st.status |= kStatusLockSuspended;
    }
}

void resumeLock(ScriptState& st) {
    if (st.status & kStatusLockSuspended) {
        st.status &= ~kStatusLockSuspended;
        st.status |= kStatusLocked;
    }
}

// The longest prefix of text of at most limit bytes that ends on a whole character.
size_t wholeCharacters(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t i = 0;
    while (i < limit) {
        const size_t size = isLeadByteAt(text.c_str(), static_cast<ptrdiff_t>(i)) ? 2 : 1;
        if (i + size > limit) break;
        i += size;
    }
    return i;
}

// Two texts one after the other, each cut to its room (room counts the terminator).
void fillTexts(DialogExchange& d, const std::string& first, size_t firstRoom,
               const std::string& second, size_t totalRoom) {
    std::memset(d.text, 0, sizeof d.text);
    const size_t a = wholeCharacters(first, firstRoom - 1);
    std::memcpy(d.text, first.data(), a);
    const size_t left = totalRoom > a + 2 ? totalRoom - a - 2 : 0;
    const size_t b = wholeCharacters(second, left);
    std::memcpy(d.text + a + 1, second.data(), b);
}

// Step 0's end: the request goes to the main window. When it cannot be posted nobody would
// ever close the dialog, so the command does not wait (the answer is then "cancelled").
int request(ScriptState& st, uint32_t command) {
    suspendLock(st);
    st.dialogFlags |= kDialogRequested;
    st.step = 1;
    if (!st.ports.host->postMenuCommand(command)) {
        st.dialogFlags &= ~kDialogRequested;
        st.dialog.mode = dialog_mode::None;
        st.dialog.text[0] = 0;
    }
    return kCommandRunning;
}

bool stillOpen(const ScriptState& st) {
    return (st.dialogFlags & kDialogRequested) != 0;
}

}  // namespace

const char* DialogExchange::second() const {
    return text + std::strlen(text) + 1;
}

int CmdMessageBox(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.step == 0) {
        std::string text, caption;
        if (!GetArgRaw(st, text, 64)) return kCommandFailed;
        if (!GetArgRaw(st, caption, 64)) caption.clear();
        if (VariableRecord* v = FindVariable(st, text); v && v->value.type == kTypeString)
            text = v->value.s;
        // A variable's text may be of any length: it is cut so that the caption still fits.
        fillTexts(st.dialog, text, kDialogTextSize - 64, caption, kDialogTextSize);
        return request(st, dialog_command::YesNoBox);
    }
    if (stillOpen(st)) return kCommandRunning;
    resumeLock(st);
    return kCommandFinished;
}

int CmdGetYesNoMessage(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.step == 0) {
        std::string kind, text, caption, name;
        if (!GetArgRaw(st, kind, 64) || !GetArgRaw(st, text, 261) || !GetArgRaw(st, caption, 261) ||
            !GetArgRaw(st, name, 64))
            return kCommandFailed;
        VariableRecord* v = FindVariable(st, name);
        if (!v) return kCommandFailed;
        st.dialog.variable = v;
        fillTexts(st.dialog, text, 261, caption, kDialogTextSize);
        return request(st, dialog_command::YesNoBox);
    }
    if (stillOpen(st)) return kCommandRunning;
    Value answer;
    answer.setFlag(st.dialog.text[0] != 0 ? 1 : 0);
    if (st.dialog.variable) AssignValue(st, *st.dialog.variable, answer);
    st.dialog.variable = nullptr;
    resumeLock(st);
    return kCommandFinished;
}

int CmdGetStringMessage(CommandContext& context) {
    ScriptState& st = context.script;
    DialogExchange& d = st.dialog;
    if (st.step == 0) {
        std::string kind, prompt, name;
        if (!GetArgRaw(st, kind, 64) || !GetArgRaw(st, prompt, 261) || !GetArgRaw(st, name, 64))
            return kCommandFailed;
        VariableRecord* v = FindVariable(st, name);
        if (!v) return kCommandFailed;
        d.mode = dialog_mode::Text;
        if (findTextNoCase(kind.c_str(), "NUMBER")) d.mode |= dialog_mode::Integer;
        if (findTextNoCase(kind.c_str(), "FLOAT")) d.mode |= dialog_mode::Float;
        d.variable = v;
        d.integer = 0;
        d.real = 0.0f;
        std::string initial;
        if (d.mode == dialog_mode::Integer && v->value.type == kTypeInt) d.integer = v->value.i;
        if (d.mode == dialog_mode::Float && v->value.type == kTypeFloat) d.real = v->value.f;
        if ((d.mode == dialog_mode::Text || d.mode == dialog_mode::None) &&
            v->value.type == kTypeString)
            initial = v->value.s;
        // The prompt keeps room for the initial text's terminator within the 256 bytes.
        fillTexts(d, prompt, kDialogInputSize - 1, initial, kDialogInputSize);
        return request(st, dialog_command::TextInput);
    }
    if (stillOpen(st)) return kCommandRunning;
    if (VariableRecord* v = d.variable) {
        Value answer;
        switch (d.mode) {
            case dialog_mode::Integer:
                answer.setInt(d.integer);
                AssignValue(st, *v, answer);
                break;
            case dialog_mode::Float:
                answer.setFloat(d.real);
                AssignValue(st, *v, answer);
                break;
            case dialog_mode::Text: {
                const size_t n = strnlen(d.text, kDialogInputSize);
                if (n == 0)
                    answer.setFlag(0);
                else
                    answer.setString(std::string_view(d.text, n));
                AssignValue(st, *v, answer);
                break;
            }
            default:
                break;
        }
    }
    d.variable = nullptr;
    resumeLock(st);
    return kCommandFinished;
}

int CmdApearMenu(CommandContext& context) {
    ScriptState& st = context.script;
    if (st.step == 0) {
        std::string which;
        if (!GetArgRaw(st, which, 64)) return kCommandFailed;
        if (findTextNoCase(which.c_str(), "AUTOSETTING"))
            return request(st, dialog_command::AutoMode);
        if (findTextNoCase(which.c_str(), "HERONAME")) return request(st, dialog_command::HeroName);
        return kCommandFailed;
    }
    if (stillOpen(st)) return kCommandRunning;
    resumeLock(st);
    return kCommandFinished;
}

}  // namespace tov
