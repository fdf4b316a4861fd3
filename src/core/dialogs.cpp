// The frame of the host's modal dialogs and the text input dialog (resource 109).
#include "core/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/host.h"
#include "base/message.h"
#include "core/window_proc.h"
#include "script/arguments.h"
#include "script/script_state.h"

namespace tov {

namespace {

using platform::DialogControl;

std::string sjis(const char* utf8) {
    return platform::utf8ToSjis(utf8);
}

// Width and height are fixed, so callers place buttons by x and y alone; the UTF-8 caption is
// converted to Shift-JIS like the dialog's other texts.
DialogControl button(int id, const char* utf8, bool isDefault, int x, int y) {
    DialogControl c;
    c.kind = DialogControl::Kind::Button;
    c.id = id;
    c.text = sjis(utf8);
    c.defaultButton = isDefault;
    c.x = x;
    c.y = y;
    c.width = 50;
    c.height = 14;
    return c;
}

// "%f" as the C library reads it: 0 when the text holds no number.
float scanFloat(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // strtod also accepts "nan"; v == v is false only for that, so it becomes 0 too.
    if (end == begin || !(v == v)) return 0.0f;
    // Clamped before the cast, since converting a double outside float's range is undefined:
    // "1e39" or "inf" gives 3.4e38.
    if (v > 3.4e38) return 3.4e38f;
    if (v < -3.4e38) return -3.4e38f;
    return static_cast<float>(v);
}

// Carries the outcome back through the DialogExchange, which it references but does not own: OK
// stores the value and text, Cancel sets the mode to None. Other ids are ignored and leave the
// dialog open.
struct TextInputHandler final : platform::DialogHandler {
    explicit TextInputHandler(DialogExchange& exchange) : d(exchange) {}
    void clicked(platform::Dialog& dialog, int id) override {
        if (id == platform::kDialogOk) {
            const DialogControl* edit = dialog.control(kInputEdit);
            std::string text = edit ? edit->text : std::string();
            // Leaves room for the terminating zero without splitting a double-byte character.
            text.resize(platform::cutSjis(text, kDialogInputSize - 1));
            if (d.mode == dialog_mode::Integer) {
                int32_t n = 0;
                d.integer = ScanDecimal(text, &n) ? n : 0;
            } else if (d.mode == dialog_mode::Float) {
                d.real = scanFloat(text);
            } else if (text.empty()) {
                // Only the plain text mode turns an empty entry into one space; the number modes
                // store 0 and keep the text empty.
                text = " ";
            }
            // Clearing the whole buffer first also supplies the zero after the copied text.
            std::memset(d.text, 0, kDialogInputSize);
            std::memcpy(d.text, text.data(), text.size());
            dialog.end(platform::kDialogOk);
        } else if (id == platform::kDialogCancel) {
            d.mode = dialog_mode::None;
            dialog.end(platform::kDialogCancel);
        }
    }
    DialogExchange& d;
};

}  // namespace

int runModalDialog(EngineSystem& e, platform::Dialog& dialog, platform::DialogHandler& handler) {
    prepareForDialog();
    showSystemCursor(e, +1);
    int result = e.backend ? e.backend->runDialog(dialog, handler) : platform::kDialogNotShown;
    showSystemCursor(e, -1);
    host().frameTimer.timingReset = 1;
    if (result != platform::kDialogNotShown) return result;
    std::string out =
        "dialog \"" + platform::sjisToUtf8(dialog.title) + "\" could not be shown; cancelled";
    std::fprintf(stderr, "tov: %s\n", out.c_str());
    std::string logged = "dialog " + dialog.title + " -> Cancel";
    writeDebugLog(logged.data(), logged.size());
    // Runs the handler's own Cancel path, so its state ends up as if the user had cancelled; for
    // text input the mode becomes None.
    handler.clicked(dialog, platform::kDialogCancel);
    return platform::kDialogCancel;
}

// The result of runModalDialog is dropped because the handler has already recorded the outcome in
// the exchange.
void textInputDialog(EngineSystem& e) {
    DialogExchange& d = e.game.script.dialog;
    platform::Dialog dialog;
    // Copied out now, because OK overwrites d.text.
    dialog.title = std::string(d.text, strnlen(d.text, kDialogInputSize));
    dialog.width = 220;
    dialog.height = 60;
    DialogControl edit;
    edit.kind = DialogControl::Kind::Edit;
    edit.id = kInputEdit;
    edit.maxBytes = kDialogInputSize - 1;
    edit.x = 7;
    edit.y = 7;
    edit.width = 206;
    edit.height = 14;
    char number[64];
    if (d.mode == dialog_mode::Integer) {
        std::snprintf(number, sizeof number, "%d", d.integer);
        edit.text = number;
    } else if (d.mode == dialog_mode::Float) {
        // Six decimals: 0.0000001 is shown as 0.000000, and OK without editing then stores 0. The
        // longest float takes 47 characters, so 64 bytes suffice.
        std::snprintf(number, sizeof number, "%f", static_cast<double>(d.real));
        edit.text = number;
    } else {
        const size_t used = dialog.title.size() + 1;
        edit.text = std::string(d.second(), strnlen(d.second(), kDialogInputSize - used));
    }
    dialog.controls.push_back(edit);
    dialog.controls.push_back(button(platform::kDialogOk, "ＯＫ", true, 106, 32));
    // 163 + 50 = 213 lines up with the edit's right edge, 7 + 206.
    dialog.controls.push_back(button(platform::kDialogCancel, "ＣＡＮＣＥＬ", false, 163, 32));
    TextInputHandler handler(d);
    runModalDialog(e, dialog, handler);
}

}  // namespace tov
