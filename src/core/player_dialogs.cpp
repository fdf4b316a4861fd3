// The auto-mode dialog with its auto test, and the hero-name dialog.
#include "core/player_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/directories.h"
#include "config/text_scan.h"
#include "core/dialogs.h"
#include "script/arguments.h"
#include "script/expression.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

using platform::DialogControl;
using Kind = DialogControl::Kind;

// Builds two modal dialogs from script state and carries their answers back into it. The
// constructors turn settings or variables, with captions converted to Shift-JIS, into a list of
// controls; the handlers then react through clicked and, for the auto mode, ticked. Typed values
// stay in the dialog until OK, when the auto-mode ones are evaluated as script assignments and the
// hero names go through AssignString. The auto test is a small state machine on the dialog timer:
// a non-zero countdown means waiting, zero means a line is being revealed.
std::string sjis(const char* utf8) {
    return platform::utf8ToSjis(utf8);
}

DialogControl control(Kind kind, int id, const std::string& text, int x, int y, int w, int h) {
    return DialogControl::at(kind, id, text, x, y, w, h);
}

// "%d" of a field: 0 when it holds no number.
int32_t fieldNumber(const platform::Dialog& d, int id) {
    const DialogControl* c = d.control(id);
    int32_t v = 0;
    // A missing control counts as 0 too, so callers need no null check of their own.
    return c && ScanDecimal(c->text, &v) ? v : 0;
}

// The seconds fields become milliseconds in 32 bits: larger values are taken as the largest.
constexpr int32_t kMaxSeconds = INT32_MAX / 1000;

// Null stands both for a variable that does not exist and for one of another type, so a non-null
// result can be read through value.s at once.
const VariableRecord* stringVariable(ScriptState& st, const char* utf8Name) {
    const VariableRecord* r = FindVariable(st, sjis(utf8Name));
    return r && r->value.type == kTypeString ? r : nullptr;
}

}  // namespace

// Fills the fields from the script's current settings. The script keeps the limits in milliseconds
// while the fields show whole seconds, so a fraction is dropped: an autoMax of 1500 appears as 1.
AutoModeDialog::AutoModeDialog(ScriptState& state) : script(state) {
    using namespace auto_dialog;
    dialog.title = sjis("オートモード設定");
    dialog.width = 220;
    dialog.height = 170;
    char text[32];
    // The shared text buffer can be refilled for the next field because control takes its text
    // through a std::string made from it.
    auto edit = [&](int id, int32_t value, int y) {
        std::snprintf(text, sizeof text, "%d", value);
        DialogControl c = control(Kind::Edit, id, text, 130, y, 50, 12);
        c.maxBytes = 231;
        return c;
    };
    auto& cs = dialog.controls;
    cs.push_back(
        control(Kind::Label, 0, sjis("１文字に対する\nクリック待ち時間（ミリ秒）"), 7, 7, 120, 20));
    cs.push_back(edit(WaitEdit, static_cast<int32_t>(script.autoWait), 10));
    cs.push_back(control(Kind::Label, 0, sjis("最大待ち時間（秒）"), 7, 32, 120, 10));
    cs.push_back(edit(MaxEdit, static_cast<int32_t>(script.autoMax / 1000u), 31));
    cs.push_back(control(Kind::Label, 0, sjis("最小待ち時間（秒）"), 7, 48, 120, 10));
    cs.push_back(edit(MinEdit, static_cast<int32_t>(script.autoMin / 1000u), 47));
    cs.push_back(control(Kind::Group, 0, sjis("オートテスト"), 7, 64, 206, 78));
    cs.push_back(control(Kind::Check, Run, sjis("実行"), 14, 76, 40, 10));
    // The sample area and the statistics carry ids, unlike the other labels, because ticked
    // rewrites their text. The statistics start in the same four-line layout that ticked later
    // produces.
    cs.push_back(control(Kind::Label, Area, "", 14, 90, 130, 44));
    cs.push_back(control(Kind::Label, Stats, sjis("文字数\n0\n待ち時間\n0 (0)"), 150, 76, 58, 60));
    DialogControl ok = control(Kind::Button, platform::kDialogOk, "OK", 106, 150, 50, 14);
    ok.defaultButton = true;
    cs.push_back(ok);
    cs.push_back(control(Kind::Button, platform::kDialogCancel, sjis("ｷｬﾝｾﾙ"), 163, 150, 50, 14));
    readLine(0);
}

namespace {

// Reads a line of the sample file from "Data" (the base directory again afterwards); the
// result of readTextLine.
int readSample(int number, std::string* out) {
    // Zeroed first, so that the copy into out ends at a terminator even if nothing is read.
    char buffer[256] = {};
    selectSubdirectory("Data", 0);
    const int found = readTextLine("atmsg.dat", number, buffer, sizeof buffer);
    restoreBaseDirectory();
    *out = buffer;
    return found;
}

}  // namespace

void AutoModeDialog::readLine(int number) {
    readSample(number, &line);
}

// OK asks for clamped values because they go to the script; the auto test takes the numbers as
// typed and bounds its result in 64-bit arithmetic instead. Clamping keeps seconds at or below
// 2147483, whose 2147483000 ms still fit in 32 bits.
void AutoModeDialog::readFields(platform::Dialog& d, bool clampValues) {
    using namespace auto_dialog;
    waitMs = fieldNumber(d, WaitEdit);
    minimum = fieldNumber(d, MinEdit);
    maximum = fieldNumber(d, MaxEdit);
    if (clampValues) {
        waitMs = std::max(waitMs, 0);
        minimum = std::clamp(minimum, 0, kMaxSeconds);
        maximum = std::clamp(maximum, 0, kMaxSeconds);
    }
}

void AutoModeDialog::clicked(platform::Dialog& d, int id) {
    using namespace auto_dialog;
    if (id == platform::kDialogOk) {
        readFields(d, true);
        char text[64];
        // The settings are changed by evaluating texts such as "AUTOMIN=3", so they take the same
        // path as an assignment in a script. The two limits are passed in seconds, as typed.
        for (auto [name, value] : {std::pair{"AUTOWAIT", waitMs}, std::pair{"AUTOMIN", minimum},
                                   std::pair{"AUTOMAX", maximum}}) {
            std::snprintf(text, sizeof text, "%s=%d", name, value);
            Value result;
            EvaluateExpression(script, text, &result);
        }
        d.end(platform::kDialogOk);
    } else if (id == platform::kDialogCancel) {
        d.end(platform::kDialogCancel);
    } else if (id == Run) {
        const DialogControl* run = d.control(Run);
        if (run && run->checked) {
            readFields(d, false);
            // A non-zero countdown sends the first tick into the waiting branch, which loads a
            // line and resets revealed before anything is drawn. The value equals one timer
            // period, so that happens on the very first tick.
            countdown = 40;
            d.timerMs = 40;
        } else {
            // Unticking stops the timer but leaves lineNumber alone, so a later test continues
            // with the following line.
            d.timerMs = 0;
        }
    }
}

// One timer step of the auto test. While countdown is non-zero it waits, then loads the next line;
// otherwise it shows two more bytes of the line and, at its end, works out the next wait.
void AutoModeDialog::ticked(platform::Dialog& d) {
    using namespace auto_dialog;
    if (countdown != 0) {
        // The step must match the timerMs set in clicked, since elapsed time is counted in ticks
        // and not measured.
        countdown -= 40;
        if (countdown > 0) return;
        countdown = 0;
        revealed = 0;
        ++lineNumber;
        const int found = readSample(lineNumber, &line);
        if (found != 1) {
            lineNumber = 0;
            if (found == 2) readSample(0, &line);
        }
        return;
    }
    const int32_t length = static_cast<int32_t>(line.size());
    // Two bytes are one full-width character in Shift-JIS, which is also why the character count
    // below is half the byte length.
    revealed += 2;
    if (revealed >= length) {
        revealed = length;
        // The fields are read again at the end of a line, so edits made during the test affect the
        // next wait.
        readFields(d, false);
        const int32_t characters = length / 2;
        const int64_t wait = int64_t{characters} * waitMs;
        // Both tests look at the unbounded wait, and the maximum comes last, so it wins if the
        // limits cross. With 20 characters at 100 ms, wait is 2000; a minimum of 3 s makes it
        // 3000, and the label shows "3000 (2000)".
        int64_t c = wait;
        if (wait < int64_t{minimum} * 1000) c = int64_t{minimum} * 1000;
        if (wait > int64_t{maximum} * 1000) c = int64_t{maximum} * 1000;
        countdown = static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN, INT32_MAX));
        char text[96];
        std::snprintf(text, sizeof text, "%s\n%d\n%s\n%d (%d)", sjis("文字数").c_str(), characters,
                      sjis("待ち時間").c_str(), countdown,
                      static_cast<int32_t>(std::clamp<int64_t>(wait, INT32_MIN, INT32_MAX)));
        d.setText(Stats, text);
        // Zero would mean "still revealing" and hold the test on this line, so the shortest wait
        // is 1, which the next tick uses up.
        if (countdown <= 0) countdown = 1;
    }
    d.setText(Area, line.substr(0, static_cast<size_t>(revealed)));
}

HeroNameDialog::HeroNameDialog(ScriptState& state) : script(state) {
    using namespace hero_dialog;
    dialog.title = sjis("主人公名前設定");
    dialog.width = 200;
    dialog.height = 100;
    if (const VariableRecord* m = FindVariable(script, sjis("主人公名前最大数"));
        m && m->value.type != kTypeString && m->value.type != kTypeNone) {
        int32_t v = m->value.i;
        if (m->value.type == kTypeFloat) v = static_cast<int32_t>(m->value.f);
        if (m->value.type == kTypeDouble) v = static_cast<int32_t>(m->value.d);
        // The limit is a byte count cut to its low 8 bits: 256 becomes 0 and -1 becomes 255.
        // Without a numeric variable the default of 16 stays.
        maximum = static_cast<uint32_t>(v) & 0xFF;
    }
    // Mode 1 leaves the surname field editable, mode 2 the name field, and other values both. In a
    // text, "FIRST" is looked for before "NAME", so it decides when both occur.
    int mode = 0;
    if (const VariableRecord* m = FindVariable(script, sjis("主人公名前設定"))) {
        if (m->value.type == kTypeString) {
            if (findTextNoCase(m->value.s.c_str(), "FIRST"))
                mode = 1;
            else if (findTextNoCase(m->value.s.c_str(), "NAME"))
                mode = 2;
        } else if (m->value.type == kTypeFlag || m->value.type == kTypeInt) {
            mode = m->value.i;
        }
    }
    static const char* const kDigits[] = {"０", "１", "２", "３",   "４",   "５",  "６",
                                          "７", "８", "９", "１０", "１１", "１２"};
    // The note counts full-width characters of two bytes: a maximum of 16 shows ８, 17 also gives
    // 8, and 26 is past the table and shows 13.
    const size_t half = maximum / 2;
    // Beyond the table the number is written in ASCII digits.
    const std::string count = half < 13 ? sjis(kDigits[half]) : std::to_string(half);
    const VariableRecord* ds = stringVariable(script, "主人公初期苗字");
    const VariableRecord* dn = stringVariable(script, "主人公初期名前");
    std::string note;
    if (ds && dn)
        note = sjis("（デフォルト名　") + ds->value.s + sjis("　") + dn->value.s +
               sjis("）\n最大") + count + sjis("文字");
    else
        note = sjis("最大") + count + sjis("文字");
    const VariableRecord* surname = stringVariable(script, "主人公苗字");
    const VariableRecord* name = stringVariable(script, "主人公名前");
    auto& cs = dialog.controls;
    cs.push_back(control(Kind::Label, 0, sjis("苗字"), 7, 9, 30, 10));
    DialogControl s = control(Kind::Edit, Surname, surname ? surname->value.s : "", 40, 7, 60, 12);
    s.maxBytes = 260;
    s.enabled = mode != 2;
    cs.push_back(s);
    cs.push_back(control(Kind::Label, 0, sjis("名前"), 105, 9, 30, 10));
    DialogControl n = control(Kind::Edit, Name, name ? name->value.s : "", 135, 7, 58, 12);
    n.maxBytes = 260;
    n.enabled = mode != 1;
    cs.push_back(n);
    cs.push_back(control(Kind::Label, Note, note, 7, 28, 186, 30));
    cs.push_back(control(Kind::Button, Default, sjis("デフォルト"), 7, 80, 50, 14));
    DialogControl ok = control(Kind::Button, platform::kDialogOk, "OK", 86, 80, 50, 14);
    ok.defaultButton = true;
    cs.push_back(ok);
    cs.push_back(control(Kind::Button, platform::kDialogCancel, sjis("ｷｬﾝｾﾙ"), 143, 80, 50, 14));
}

void HeroNameDialog::clicked(platform::Dialog& d, int id) {
    using namespace hero_dialog;
    // Puts the defaults into the fields but not into the script; they count only once OK is
    // pressed. A missing default empties its field.
    if (id == Default) {
        const VariableRecord* ds = stringVariable(script, "主人公初期苗字");
        const VariableRecord* dn = stringVariable(script, "主人公初期名前");
        d.setText(Surname, ds ? ds->value.s : "");
        d.setText(Name, dn ? dn->value.s : "");
        return;
    }
    if (id == platform::kDialogCancel) {
        d.end(platform::kDialogCancel);
        return;
    }
    if (id != platform::kDialogOk) return;
    const struct {
        int field;
        const char* variable;
        const char* fallback;
    } names[] = {{Surname, "主人公苗字", "主人公初期苗字"}, {Name, "主人公名前", "主人公初期名前"}};
    // Both names are handled, including one whose field is disabled: its text is written back, or
    // replaced by the default if empty.
    for (const auto& n : names) {
        VariableRecord* target = FindVariable(script, sjis(n.variable));
        // A variable the script does not have is skipped, not created.
        if (!target) continue;
        const DialogControl* field = d.control(n.field);
        std::string text = field ? field->text.substr(0, 260) : std::string();
        if (text.empty()) {
            const VariableRecord* fallback = stringVariable(script, n.fallback);
            // The fallback bypasses the length limit below. With no default, a full-width space is
            // stored, so the name does not end up empty.
            text = fallback ? fallback->value.s : sjis("　");
        } else if (text.size() > maximum) {
            // Never half a character: a lead byte at the last place goes too.
            size_t keep = maximum;
            // With a maximum of 7 and four full-width characters (8 bytes), byte 6 is the lead
            // byte of the fourth, so 6 bytes are kept.
            if (keep > 0 && isLeadByteAt(text.c_str(), static_cast<ptrdiff_t>(keep - 1))) --keep;
            text.resize(keep);
        }
        AssignString(script, *target, text);
    }
    d.end(platform::kDialogOk);
}

void autoModeDialog(EngineSystem& e) {
    // The handler owns the dialog description and refers to the script state, so it has to outlive
    // the modal run. The answer needs no handling here, as clicked has already applied it on OK.
    AutoModeDialog handler(e.game.script);
    runModalDialog(e, handler.dialog, handler);
}

void heroNameDialog(EngineSystem& e) {
    HeroNameDialog handler(e.game.script);
    runModalDialog(e, handler.dialog, handler);
}

}  // namespace tov
