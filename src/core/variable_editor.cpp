// The variable editor: look-up by the debug counters, the display of a value, editing and
// writing back through the variables' assignment (which runs their triggers).
#include "core/variable_editor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/dialogs.h"
#include "script/arguments.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

using platform::DialogControl;
using Kind = DialogControl::Kind;
using namespace editor_id;

// The dialog's texts are Shift-JIS while the literals here are UTF-8. The type labels are compared
// as well as shown, so both sides of a comparison must go through this conversion.
std::string sjis(const char* utf8) {
    return platform::utf8ToSjis(utf8);
}

DialogControl control(Kind kind, int id, const std::string& text, int x, int y, int w, int h) {
    return DialogControl::at(kind, id, text, x, y, w, h);
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    // vsnprintf cuts a longer result to 511 bytes and still terminates it.
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// Only 2 selects the system table. Any other counter, such as the 3 with which the debug key also
// opens the editor, means the normal table.
VariableTable& tableOf(ScriptState& st, uint16_t counter) {
    return counter == 2 ? st.systemVariables : st.normalVariables;
}

}  // namespace

// The identifiers form three runs: bits 0..2 are 1002..1004, bits 3..15 are 1007..1019 and bits
// 16..31 are 1040..1055. The first gap holds the two edit fields, 1005 and 1006, and the second
// begins with the labels at 1020, so the runs can't be joined.
int bitBox(int bit) {
    if (bit < 3) return 1002 + bit;
    if (bit < 16) return 1007 + bit - 3;
    return 1040 + bit - 16;
}

// Keeps references to the script state and the counters, so both must outlive the editor. The
// controls have to be in place before show() at the end, which fills them by identifier.
VariableEditor::VariableEditor(ScriptState& state, std::array<uint16_t, 3>& c)
    : script(state), counters(c) {
    dialog.title = sjis(counters[0] == 2 ? "システム変数の修正" : "通常変数の修正");
    dialog.width = 229;
    dialog.height = 191;
    auto& cs = dialog.controls;
    cs.push_back(control(Kind::Label, Name, "", 40, 6, 150, 10));
    cs.push_back(control(Kind::Button, Previous, "<<", 7, 4, 28, 13));
    cs.push_back(control(Kind::Button, Next, ">>", 194, 4, 28, 13));
    cs.push_back(control(Kind::Group, 0, sjis("修正前のデータ"), 7, 20, 215, 30));
    cs.push_back(control(Kind::Label, Before, "", 14, 32, 150, 10));
    cs.push_back(control(Kind::Label, BeforeType, "", 170, 32, 45, 10));
    cs.push_back(control(Kind::Label, 0, sjis("文字列"), 7, 56, 60, 10));
    DialogControl text = control(Kind::Edit, Text, "", 70, 54, 152, 12);
    text.maxBytes = 260;
    cs.push_back(text);
    cs.push_back(control(Kind::Label, 0, sjis("数値（整数・浮遊小数）"), 7, 72, 60, 10));
    DialogControl number = control(Kind::Edit, Number, "", 70, 70, 152, 12);
    number.maxBytes = 260;
    cs.push_back(number);
    cs.push_back(control(Kind::Group, 0, sjis("１６進数（フラグ）"), 7, 86, 215, 46));
    // Two rows of 16 boxes, highest bit first. Bit 31 is at x 12, y 98 and bit 16 ends that row at
    // x 207; bit 15 is column 16, which wraps to x 12, y 112.
    for (int bit = 31; bit >= 0; --bit) {
        const int column = 31 - bit;
        cs.push_back(control(Kind::Check, bitBox(bit), "", 12 + (column % 16) * 13,
                             98 + (column / 16) * 14, 12, 10));
    }
    cs.push_back(control(Kind::Group, 0, sjis("修正後のデータ"), 7, 134, 215, 34));
    cs.push_back(control(Kind::Label, Bits, "", 14, 146, 60, 10));
    cs.push_back(control(Kind::Label, AfterType, "", 80, 146, 40, 10));
    cs.push_back(control(Kind::Label, After, "", 125, 146, 95, 18));
    cs.push_back(control(Kind::Button, Apply, sjis("確認"), 58, 172, 50, 14));
    DialogControl ok = control(Kind::Button, platform::kDialogOk, "OK", 115, 172, 50, 14);
    ok.defaultButton = true;
    cs.push_back(ok);
    cs.push_back(control(Kind::Button, platform::kDialogCancel, sjis("ｷｬﾝｾﾙ"), 172, 172, 50, 14));
    show(dialog);
}

// An index without a record sets the index counter back to 0 and yields entry 0 of the normal
// table. That entry can be null as well, so callers check the result.
VariableRecord* VariableEditor::current() {
    VariableRecord* r = tableOf(script, counters[0]).at(counters[1]);
    if (r) return r;
    counters[1] = 0;
    return script.normalVariables.at(0);
}

void VariableEditor::show(platform::Dialog& d) {
    VariableRecord* r = current();
    if (!r) return;
    d.setText(Name, format(" [ %s ]", r->name));
    const Value& v = r->value;
    bool bits = false;
    switch (v.type) {
        case kTypeFlag:
        case kTypeInt:
            // Signed and unsigned views of the same 32 bits: -1 reads "-1(0xFFFFFFFF)".
            d.setText(Before, format("%d(0x%08X)", v.i, static_cast<uint32_t>(v.i)));
            d.setText(BeforeType, sjis("数値"));
            bits = true;
            break;
        case kTypeFloat:
        case kTypeDouble:
            d.setText(Before, format("%f", v.type == kTypeFloat ? static_cast<double>(v.f) : v.d));
            d.setText(BeforeType, sjis("小数値"));
            break;
        case kTypeString:
            d.setText(Before, v.s);
            d.setText(BeforeType, sjis("文字列"));
            break;
        default:
            return;
    }
    for (int bit = 0; bit < 32; ++bit) {
        DialogControl* box = d.control(bitBox(bit));
        if (!box) continue;
        // Only flag and integer values have bits to edit. For the other types the boxes are
        // disabled and keep their old marks.
        box->enabled = bits;
        if (bits) box->checked = (static_cast<uint32_t>(v.i) >> bit) & 1u;
    }
}

// Typing changes no variable. It fills the After and AfterType labels, which write() reads later,
// so the field edited last decides both the value and its type.
void VariableEditor::edited(platform::Dialog& d, int id) {
    const DialogControl* c = d.control(id);
    if (!c) return;
    if (id == Text) {
        d.setText(AfterType, sjis("文字列"));
        d.setText(After, c->text.substr(0, 260));
    } else if (id == Number) {
        std::string text = c->text.substr(0, 260);
        // Keeps the leading run of allowed characters: "12a3" becomes "12". When all are allowed
        // the search gives npos, and min falls back to the full length.
        text.resize(std::min(text.size(), text.find_first_not_of("-0123456789.")));
        if (text != c->text) d.setText(Number, text);
        // A point anywhere makes the value a float: "1.5" is later stored with setFloat, "15" with
        // setInt.
        d.setText(AfterType, sjis(text.find('.') != std::string::npos ? "小数値" : "数値"));
        d.setText(After, text);
    }
}

// Takes the new value from the labels, not from the edit fields. AfterType starts out empty and
// matches none of the types, so confirming without an edit assigns nothing.
void VariableEditor::write(platform::Dialog& d) {
    VariableRecord* r = current();
    const DialogControl* type = d.control(AfterType);
    const DialogControl* after = d.control(After);
    if (!r || !type || !after) return;
    const std::string& text = after->text;
    Value v;
    if (type->text == sjis("数値")) {
        // The check boxes produce this form; the number field can't, because its filter drops the
        // x. Boxes 0 and 4 give "0x00000011", which is stored as 17, and box 31 alone gives the
        // most negative integer.
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
            uint32_t x = 0;
            ScanHex(text.substr(2), &x);
            v.setInt(static_cast<int32_t>(x));
        } else {
            int32_t n = 0;
            ScanDecimal(text, &n);
            v.setInt(n);
        }
    } else if (type->text == sjis("小数値")) {
        v.setFloat(static_cast<float>(std::strtod(text.c_str(), nullptr)));
    } else if (type->text == sjis("文字列")) {
        v.setString(text);
    } else {
        return;
    }
    AssignValue(script, *r, v);
}

void VariableEditor::clicked(platform::Dialog& d, int id) {
    bool isBit = false;
    for (int bit = 0; bit < 32; ++bit) isBit = isBit || bitBox(bit) == id;
    if (isBit) {
        // The value is rebuilt from all 32 boxes rather than by flipping the clicked bit, so it
        // always matches what is on screen. It replaces anything typed before.
        uint32_t value = 0;
        for (int bit = 0; bit < 32; ++bit)
            if (const DialogControl* box = d.control(bitBox(bit)); box && box->checked)
                value |= 1u << bit;
        d.setText(Bits, format("0x%08X", value));
        d.setText(After, format("0x%08X", value));
        d.setText(AfterType, sjis("数値"));
        return;
    }
    switch (id) {
        case Previous:
        case Next: {
            const uint32_t n = tableOf(script, counters[0]).count();
            if (n == 0) {
                counters[1] = 0;
            } else {
                // An index beyond the table counts as 0 before the step. Adding n before
                // subtracting keeps the unsigned value from going below zero: with 5 variables,
                // going back from 0 gives (0 + 5 - 1) % 5 = 4.
                const uint32_t i = counters[1] < n ? counters[1] : 0;
                counters[1] = static_cast<uint16_t>(id == Next ? (i + 1) % n : (i + n - 1) % n);
            }
            show(d);
            break;
        }
        // Assigns and stays open; show() then displays the stored result as the value before the
        // next edit. Cancel only closes the dialog and does not take back what was applied here.
        case Apply:
            write(d);
            show(d);
            break;
        case platform::kDialogOk:
            write(d);
            d.end(platform::kDialogOk);
            break;
        case platform::kDialogCancel:
            d.end(platform::kDialogCancel);
            break;
        default:
            break;
    }
}

// The editor works on the debug counters themselves, so the variable reached with its arrows is
// still selected there after it closes.
void variableEditorDialog(EngineSystem& e) {
    VariableEditor editor(e.game.script, e.debugCounters);
    runModalDialog(e, editor.dialog, editor);
}

}  // namespace tov
