// Parsing and delivery of the headless runner's input script.
#include "core/headless_input.h"

#include <algorithm>
#include <charconv>

namespace tov {

namespace {

// Turns a text of timed input lines into window events and hands them out frame by frame. parse
// reads the text line by line, expands each action to one or more events and sorts them by frame;
// take then walks that list with the cursor next_, which goes back only at the next parse. Key
// names are looked up in a fixed table of names and virtual-key codes. One bad line fails the
// whole text, so a script is loaded complete or not at all.
struct KeyName {
    const char* name;
    int code;
};

// The KEYCLICK names in their list order with the virtual keys of the key table.
constexpr KeyName kKeyNames[] = {
    {"KEYLEFT", 0x25},      {"KEYRIGHT", 0x27},    {"KEYUP", 0x26},     {"KEYDOWN", 0x28},
    {"KEYTEN4", 0x64},      {"KEYTEN6", 0x66},     {"KEYTEN8", 0x68},   {"KEYTEN2", 0x62},
    {"KEYCTRL", 0x11},      {"KEYSHIFT", 0x10},    {"KEYTEN5", 0x65},   {"KEYTEN0", 0x60},
    {"KEYMAINENTER", 0x0D}, {"KEYTENENTER", 0x0D}, {"KEYPAGEUP", 0x21}, {"KEYPAGEDOWN", 0x22},
    {"KEY_Z", 'Z'},         {"KEY_X", 'X'},        {"KEYESC", 0x1B},    {"KEYSPACE", 0x20},
    {"KEYF1", 0x70},        {"KEYF12", 0x7B},      {"KEYBACK", 0x08},   {"KEYTAB", 0x09},
    {"KEYTEN3", 0x63},      {"KEYTEN9", 0x69},     {"KEYTEN1", 0x61},   {"KEYTEN7", 0x67},
    {"KEY_C", 'C'},         {"KEY_A", 'A'},        {"KEY_S", 'S'},      {"KEY_D", 'D'},
    {"KEYF2", 0x71},        {"KEYF3", 0x72},       {"KEYF4", 0x73},     {"KEYF5", 0x74},
    {"KEYF6", 0x75},        {"KEYF7", 0x76},       {"KEYF8", 0x77},     {"KEYF9", 0x78},
    {"KEYF10", 0x79},       {"KEYF11", 0x7A},      {"KEYMENU", 0x12},   {"KEYLMENU", 0xA4},
    {"KEYRMENU", 0xA5},     {"KEYDIVIDE", 0x6F},   {"KEYEND", 0x23},    {"KEYHOME", 0x24},
    {"KEYINSERT", 0x2D},    {"KEYDELETE", 0x2E},   {"KEY_0", '0'},      {"KEY_1", '1'},
    {"KEY_2", '2'},         {"KEY_3", '3'},        {"KEY_4", '4'},      {"KEY_5", '5'},
    {"KEY_6", '6'},         {"KEY_7", '7'},        {"KEY_8", '8'},      {"KEY_9", '9'},
    {"KEY_B", 'B'},         {"KEY_E", 'E'},        {"KEY_F", 'F'},      {"KEY_G", 'G'},
    {"KEY_H", 'H'},         {"KEY_I", 'I'},        {"KEY_J", 'J'},      {"KEY_K", 'K'},
    {"KEY_L", 'L'},         {"KEY_M", 'M'},        {"KEY_N", 'N'},      {"KEY_O", 'O'},
    {"KEY_P", 'P'},         {"KEY_Q", 'Q'},        {"KEY_R", 'R'},      {"KEY_T", 'T'},
    {"KEY_U", 'U'},         {"KEY_V", 'V'},        {"KEY_W", 'W'},      {"KEY_Y", 'Y'},
    {"KEYNUMLOCK", 0x90},   {"KEYMULTIPLY", 0x6A}, {"KEYADD", 0x6B},    {"KEYSEPARATOR", 0x6C},
    {"KEYSUBTRACT", 0x6D},  {"KEYDECIMAL", 0x6E},  {"KEYCOLON", 186},   {"KEYSEMICOLON", 187},
    {"KEYCOMMA", 188},      {"KEYMINUS", 189},     {"KEYPERIOD", 190},  {"KEYSLASH", 191},
    {"KEYAT", 192},         {"KEYRBRACKET", 221},  {"KEYYEN", 220},     {"KEYLBRACKET", 219},
    {"KEYCIRCUMFLEX", 222}, {"KEYUNDERLINE", 223},
};
// Breaks the build when a row is lost or added without changing the count.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 98);

// A frame number beyond this is a mistake in the file, not a plan.
constexpr uint64_t kMaxFrame = uint64_t{1} << 40;

// Splits at runs of spaces and tabs, so a blank line gives no words. A word is never empty, which
// parse relies on when it looks at w[0][0]. The words are views into the line and live only as
// long as its text.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// True only when the whole word is a number that fits T: "12x", "+5" and a value out of range
// fail, and so does "-1" for an unsigned T.
template <class T>
bool number(std::string_view word, T* out) {
    if (word.empty()) return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *out);
    return ec == std::errc{} && end == word.data() + word.size();
}

platform::WindowEvent makeEvent(platform::EventType type) {
    platform::WindowEvent e;
    e.type = type;
    return e;
}

}  // namespace

// Walks the table and takes the first equal name; the codes in it are all above 0, so -1 cannot be
// mistaken for one.
int keyCodeForName(std::string_view name) {
    for (const KeyName& k : kKeyNames)
        if (name == k.name) return k.code;
    return -1;
}

bool InputScript::parse(std::string_view text, std::string* error) {
    using platform::EventType;
    events.clear();
    next_ = 0;
    // Events gather here and reach the member only after the last line, so every failing return
    // leaves events empty.
    std::vector<ScheduledEvent> out;
    size_t lineNo = 0;
    // Line numbers count from 1, blank and comment lines included. A null error only drops the
    // message.
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    size_t pos = 0;
    // The test includes the size itself: a text ending in a line break gives one more empty line,
    // which is skipped, and pos then goes past the end and stops the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Accepts CR LF line ends; the carriage return would otherwise stick to the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> w = words(line);
        // Only a # at the start of the first word makes a comment; one behind an action counts as
        // an extra word and fails the line.
        if (w.empty() || w[0][0] == '#') continue;
        uint64_t frame = 0;
        // The limit also keeps the sums below from overflowing: frame and hold length are each at
        // most 2^40, so a release comes at 2^41 at the latest.
        if (!number(w[0], &frame) || frame > kMaxFrame) return fail("bad frame number");
        if (w.size() < 2) return fail("missing action");
        std::string_view action = w[1];
        auto at = [&](uint64_t f, const platform::WindowEvent& e) { out.push_back({f, e}); };
        if (action == "click" || action == "rclick" || action == "tap" || action == "rtap") {
            // A tap is a press and release inside one frame, as a touchpad or a quick click
            // gives them.
            const bool tap = action == "tap" || action == "rtap";
            const bool left = action == "click" || action == "tap";
            const int button = left ? 1 : 2;
            // With a position the pointer moves first in the same frame, so the press lands there:
            // "10 click 5 6" gives a move and a press at 10 and a release at 11.
            if (left && w.size() == 4) {
                platform::WindowEvent move = makeEvent(EventType::MouseMove);
                if (!number(w[2], &move.x) || !number(w[3], &move.y)) return fail("bad position");
                at(frame, move);
            } else if (w.size() != 2) {
                return fail(left ? std::string(action) + " takes no words or X Y"
                                 : std::string(action) + " takes no words");
            }
            platform::WindowEvent down = makeEvent(EventType::MouseDown);
            down.button = button;
            platform::WindowEvent up = makeEvent(EventType::MouseUp);
            up.button = button;
            at(frame, down);
            at(tap ? frame : frame + 1, up);
        } else if (action == "drag") {
            // The left button goes down where the pointer is, the pointer moves with it held in
            // the next frame, and the button comes up in the frame after.
            platform::WindowEvent move = makeEvent(EventType::MouseMove);
            if (w.size() != 4 || !number(w[2], &move.x) || !number(w[3], &move.y))
                return fail("drag takes X Y");
            platform::WindowEvent down = makeEvent(EventType::MouseDown);
            down.button = 1;
            platform::WindowEvent up = makeEvent(EventType::MouseUp);
            up.button = 1;
            at(frame, down);
            at(frame + 1, move);
            at(frame + 2, up);
        } else if (action == "move") {
            platform::WindowEvent move = makeEvent(EventType::MouseMove);
            if (w.size() != 4 || !number(w[2], &move.x) || !number(w[3], &move.y))
                return fail("move takes X Y");
            at(frame, move);
        } else if (action == "key" || action == "hold") {
            if (w.size() != (action == "key" ? 3u : 4u))
                return fail(action == "key" ? "key takes NAME" : "hold takes NAME FRAMES");
            const int code = keyCodeForName(w[2]);
            if (code < 0) return fail("unknown key name " + std::string(w[2]));
            // A key is a hold of one frame: "10 key KEYSPACE" is released at 11, "10 hold KEYSPACE
            // 5" at 15.
            uint64_t frames = 1;
            // hold NAME 0 presses and releases the key inside one frame.
            if (action == "hold" && (!number(w[3], &frames) || frames > kMaxFrame))
                return fail("bad frame count");
            platform::WindowEvent down = makeEvent(EventType::KeyDown);
            down.key = code;
            platform::WindowEvent up = makeEvent(EventType::KeyUp);
            up.key = code;
            at(frame, down);
            at(frame + frames, up);
        } else if (action == "wheel") {
            platform::WindowEvent wheel = makeEvent(EventType::MouseWheel);
            if (w.size() != 3 || !number(w[2], &wheel.value)) return fail("wheel takes N");
            at(frame, wheel);
        } else if (action == "menu") {
            platform::WindowEvent menu = makeEvent(EventType::Menu);
            if (w.size() != 3 || !number(w[2], &menu.value) || menu.value < 0)
                return fail("menu takes ID");
            at(frame, menu);
        } else {
            return fail("unknown action " + std::string(action));
        }
    }
    // Lines may come in any frame order, but take needs them sorted. The sort must be stable: a
    // tap's press and release share a frame and have to stay in that order.
    std::stable_sort(out.begin(), out.end(), [](const ScheduledEvent& a, const ScheduledEvent& b) {
        return a.frame < b.frame;
    });
    events = std::move(out);
    return true;
}

void InputScript::take(uint64_t frame, std::vector<platform::WindowEvent>* out) {
    // Stops at the first event of a later frame. Asking for frame 12 after frame 9 also gives the
    // events of 10 and 11. A null out drops the due events, which still count as taken.
    while (next_ < events.size() && events[next_].frame <= frame) {
        if (out) out->push_back(events[next_].event);
        ++next_;
    }
}

}  // namespace tov
