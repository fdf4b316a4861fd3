// Making triggers from SetAction's keywords, removing them by name, and their restore records.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/host.h"
#include "config/text_scan.h"
#include "render/actions.h"
#include "render/render_state.h"
#include "render/sprite_tree.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

// The key names in code order (code = index + 1).
constexpr const char* kKeyNames[] = {
    "KEYLEFT",       "KEYRIGHT",    "KEYUP",      "KEYDOWN",      "KEYTEN4",  "KEYTEN6",
    "KEYTEN8",       "KEYTEN2",     "KEYCTRL",    "KEYSHIFT",     "KEYTEN5",  "KEYTEN0",
    "KEYMAINENTER",  "KEYTENENTER", "KEYPAGEUP",  "KEYPAGEDOWN",  "KEY_Z",    "KEY_X",
    "KEYESC",        "KEYSPACE",    "KEYF1",      "KEYF12",       "KEYBACK",  "KEYTAB",
    "KEYTEN3",       "KEYTEN9",     "KEYTEN1",    "KEYTEN7",      "KEY_C",    "KEY_A",
    "KEY_S",         "KEY_D",       "KEYF2",      "KEYF3",        "KEYF4",    "KEYF5",
    "KEYF6",         "KEYF7",       "KEYF8",      "KEYF9",        "KEYF10",   "KEYF11",
    "KEYMENU",       "KEYLMENU",    "KEYRMENU",   "KEYDIVIDE",    "KEYEND",   "KEYHOME",
    "KEYINSERT",     "KEYDELETE",   "KEY_0",      "KEY_1",        "KEY_2",    "KEY_3",
    "KEY_4",         "KEY_5",       "KEY_6",      "KEY_7",        "KEY_8",    "KEY_9",
    "KEY_B",         "KEY_E",       "KEY_F",      "KEY_G",        "KEY_H",    "KEY_I",
    "KEY_J",         "KEY_K",       "KEY_L",      "KEY_M",        "KEY_N",    "KEY_O",
    "KEY_P",         "KEY_Q",       "KEY_R",      "KEY_T",        "KEY_U",    "KEY_V",
    "KEY_W",         "KEY_Y",       "KEYNUMLOCK", "KEYMULTIPLY",  "KEYADD",   "KEYSEPARATOR",
    "KEYSUBTRACT",   "KEYDECIMAL",  "KEYCOLON",   "KEYSEMICOLON", "KEYCOMMA", "KEYMINUS",
    "KEYPERIOD",     "KEYSLASH",    "KEYAT",      "KEYRBRACKET",  "KEYYEN",   "KEYLBRACKET",
    "KEYCIRCUMFLEX", "KEYUNDERLINE"};
// KeyCodeOf and RestoreTrigger use the literal 98 as the table's length, so a name added here
// means changing both. A code is a position and goes into the restore records, so a new name
// belongs at the end: one put in the middle would shift the code of each key after it.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 98);

// A substring test: a keyword counts wherever it stands in the word, even inside a longer one. A
// new keyword must therefore not be spelled so that it contains another, unless the caller sorts
// that out as KeyCodeOf does by length.
bool contains(const std::string& word, const char* keyword) {
    return findTextNoCase(word.c_str(), keyword) != nullptr;
}

// One keyword: its value (as saved games keep it) and the condition it makes.
struct Keyword {
    const char* word;
    // The bits that parse ORs into Parsed::keywords and that RestoreTrigger tests to get the words
    // back. Changing a value changes the meaning of records already saved.
    uint32_t value;
    // What the comparison reads. It is None for the pointer events, which are matched against the
    // event itself.
    Watch watch;
    uint32_t flags;      // comparison, width or event
    uint32_t compareTo;  // Trigger::value
};

using namespace trigger_flag;

// The pointer keywords hold for the moment of one event, while the others compare the sprite's
// state whenever its list is fired. The state keywords have values below 0x100, a limit that parse
// and RestoreTrigger both use to tell them from the pointer keywords.
constexpr Keyword kSpriteKeywords[] = {
    {"SPRCLICK", 0x100000, Watch::None, pointer_event::Click, 0},
    {"SPROVER", 0x200000, Watch::None, pointer_event::Enter, 0},
    {"SPRNOTOVER", 0x400000, Watch::None, pointer_event::Leave, 0},
    {"SPRDRAG", 0x800000, Watch::None, pointer_event::Drag, 0},
    {"SPRMOVE", 0x1000000, Watch::None, pointer_event::Moved, 0},
    // The shown byte alone: the word that starts at it would take in the ZSORT byte too.
    {"SPRON", 0x1, Watch::SpriteShown, Equal | Unsigned8, 1},
    {"SPROFF", 0x2, Watch::SpriteShown, Equal | Unsigned8, 0},
    {"SPRANMON", 0x4, Watch::SpriteFlags, AnyBits | Unsigned32, 0x2000000},
    {"SPRANMOFF", 0x8, Watch::SpriteFlags, NoBits | Unsigned32, 0x2000000},
    {"SPREFCON", 0x10, Watch::SpriteEffectState, Equal | Unsigned32, 1},
    {"SPRMTNON", 0x20, Watch::SpriteFlags, AnyBits | Unsigned32, 0x800000},
    {"SPRMTNOFF", 0x40, Watch::SpriteFlags, NoBits | Unsigned32, 0x800000},
};
// Both compare the variable's value word with 0, so 5 and -1 satisfy FLGON alike.
constexpr Keyword kFlagKeywords[] = {
    {"FLGON", 0x80, Watch::Variable, NotEqual | Signed32, 0},
    {"FLGOFF", 0x100, Watch::Variable, Equal | Signed32, 0},
};
// Bit 0x40000 says that a mouse keyword is meant, and the low five bits say which. The wheel
// limits are strict: a movement of 8 does not satisfy MOUSEUPWHEEL, 9 does. The -8 is stored
// unsigned and turns negative again when the comparison widens it as Signed32.
constexpr Keyword kMouseKeywords[] = {
    {"MOUSERIGHTCLICK", 0x40001, Watch::Click, AnyBits | Unsigned8, 2},
    {"MOUSELEFTCLICK", 0x40002, Watch::Click, AnyBits | Unsigned8, 1},
    {"MOUSEMIDDLECLICK", 0x40004, Watch::Click, AnyBits | Unsigned8, 4},
    {"MOUSEUPWHEEL", 0x40008, Watch::Wheel, Greater | Signed32, 8},
    {"MOUSEDOWNWHEEL", 0x40010, Watch::Wheel, Less | Signed32, static_cast<uint32_t>(-8)},
};
// There is nothing to compare with here: makeOne stores the request's object text as the
// expression, and the trigger holds when that evaluates to 1.
constexpr Keyword kNumTrue = {"NUMTRUE", 0x400, Watch::Expression, ExpressionCondition, 0};
constexpr Keyword kKeyClick = {"KEYCLICK", 0x2000000, Watch::Key, Equal | Unsigned32, 1};
// Holds while the kStatusActionWait bit is clear in the script's status.
constexpr Keyword kActWaitOff = {"ACTWAITOFF", 0x10000000, Watch::Status, NoBits | Unsigned32,
                                 kStatusActionWait};

enum class Group { Sprite, Flag, NumTrue, Key, Mouse, ActionWait };

// One condition found in the keyword word. The keyword pointer leads into the constant tables
// above, so it needs no owner.
struct Condition {
    Group group;
    const Keyword* keyword;
};

// The one keyword of a group in the word; false when two are there.
template <size_t N>
bool pick(const std::string& w, const Keyword (&table)[N], const Keyword** out) {
    *out = nullptr;
    // The loop goes on after a hit so that a second one is noticed: "SPRON|SPROFF" is refused
    // instead of being taken as SPRON.
    for (const Keyword& k : table) {
        if (!contains(w, k.word)) continue;
        // "SPRNOTOVER" is not "SPROVER"; but "SPROVER" inside another sprite keyword is none.
        if (*out) return false;
        *out = &k;
    }
    // Finding no keyword is a success too, with *out left null, so the caller has to test the
    // pointer as well.
    return true;
}

struct Parsed {
    std::vector<Condition> conditions;  // the owner first, then the chained ones
    uint32_t keywords = 0;              // as a restore record keeps them
    // The code from KeyCodeOf, 1 to 98, or 0 when the word has no KEYCLICK.
    uint32_t key = 0;
    // Cleared by the word UNNEVER. Only a trigger that is not permanent gets a restore record, and
    // ResetTriggers drops it.
    bool permanent = true;
    // Set when the request's object has to name a sprite or a variable or hold an expression.
    bool needsObject = false;
};

// The conditions of a keyword word, the owner first: a sprite, a variable or an expression can
// carry the others behind it in an AND chain, since only its own list sees its events.
bool parse(std::string_view keywordText, Parsed* out, std::string* error) {
    const std::string w(keywordText);
    // Built aside and moved out at the very end, so a failed parse leaves *out untouched.
    Parsed p;
    const Keyword* sprite = nullptr;
    const Keyword* flag = nullptr;
    const Keyword* mouse = nullptr;
    if (!pick(w, kSpriteKeywords, &sprite) || !pick(w, kFlagKeywords, &flag) ||
        !pick(w, kMouseKeywords, &mouse)) {
        *error = "two keywords of one group";
        return false;
    }
    // The order of these tests, not the order of the words, sets the chain. "KEYCLICK|KEY_Z|FLGON"
    // gives the flag first and the key second: the trigger hangs on the variable's list, and the
    // key is looked at only once the flag holds.
    if (sprite) p.conditions.push_back({Group::Sprite, sprite});
    if (flag) p.conditions.push_back({Group::Flag, flag});
    if (contains(w, "NUMTRUE")) p.conditions.push_back({Group::NumTrue, &kNumTrue});
    if (contains(w, "KEYCLICK")) {
        // The key name may stand anywhere in the word, before or after KEYCLICK.
        p.key = KeyCodeOf(w);
        if (!p.key) {
            *error = "KEYCLICK without a key name";
            return false;
        }
        p.conditions.push_back({Group::Key, &kKeyClick});
    }
    if (mouse) p.conditions.push_back({Group::Mouse, mouse});
    if (contains(w, "ACTWAITOFF")) p.conditions.push_back({Group::ActionWait, &kActWaitOff});
    if (p.conditions.empty()) {
        *error = "no trigger keyword";
        return false;
    }
    // A mouse keyword's saved value shares its low bits with the sprite-state keywords.
    if (mouse && sprite && sprite->value < 0x100) {
        *error = "a mouse keyword cannot go with a sprite-state keyword";
        // MOUSELEFTCLICK is 0x40002 and SPROFF is 0x2, so the two ORed together would be the same
        // number as the mouse keyword alone and could not be told apart on restoring.
        return false;
    }
    for (const Condition& c : p.conditions) {
        p.keywords |= c.keyword->value;
        if (c.group == Group::Sprite || c.group == Group::Flag || c.group == Group::NumTrue)
            p.needsObject = true;
    }
    p.permanent = !contains(w, "UNNEVER");
    // Bit 31 is set either way and bit 30 only for a permanent trigger: "UNNEVER|FLGON" gives
    // 0x80000080, plain "FLGON" gives 0xC0000080.
    p.keywords |= p.permanent ? 0xC0000000u : 0x80000000u;
    *out = std::move(p);
    return true;
}

VariableRecord* globalVariable(RenderState& r, const std::string& name) {
    if (!r.script || name.empty()) return nullptr;
    // The normal table is asked first, so a normal variable hides a system variable of the same
    // name.
    if (VariableRecord* v = r.script->normalVariables.lookup(name.c_str(), 1)) return v;
    return r.script->systemVariables.lookup(name.c_str(), 1);
}

// The variables an expression names: its words that are variables of the normal or system
// table (macro locals are not watched: they go with their macro).
std::vector<VariableRecord*> namedVariables(RenderState& r, const std::string& text) {
    std::vector<VariableRecord*> out;
    // Quotes separate words too, so a word inside quoted text is looked up like any other and can
    // add a variable to watch.
    auto operatorChar = [](unsigned char c) {
        return c <= ' ' || std::strchr("+-*/%=<>!&|^~()[],;:\"'?", c) != nullptr;
    };
    size_t i = 0;
    while (i < text.size()) {
        if (operatorChar(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && !operatorChar(static_cast<unsigned char>(text[j]))) {
            const auto c = static_cast<uint8_t>(text[j]);
            // A Shift-JIS lead byte takes its second byte along, because that one may have the
            // value of an operator such as '|' or '^' and would cut the name in two. A lead byte
            // at the very end counts as one, so j never passes the end of the text.
            j += ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && j + 1 < text.size() ? 2
                                                                                               : 1;
        }
        // Words that name no variable, such as numbers, drop out here. A variable named twice, as
        // in "A+A*2", is kept once; otherwise the same list would get two equal triggers that both
        // run the actions.
        if (VariableRecord* v = globalVariable(r, text.substr(i, j - i)))
            if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
        i = j;
    }
    return out;
}

std::unique_ptr<Trigger> makeOne(const Condition& c, const Parsed& p, Sprite* sprite,
                                 std::string_view name, std::string_view object) {
    auto t = std::unique_ptr<Trigger>(new (std::nothrow) Trigger);
    if (!t) return nullptr;
    t->name = std::string(name);
    // Each link of a chain carries the Permanent flag of the whole word, not just the head.
    t->flags = c.keyword->flags | (p.permanent ? Permanent : 0);
    t->watch = c.keyword->watch;
    t->value = c.keyword->compareTo;
    // Only a sprite condition keeps the pointer. It is what forgetInList looks at to kill the
    // trigger when the sprite goes.
    if (c.group == Group::Sprite) t->sprite = sprite;
    if (c.group == Group::Key) t->key = p.key;
    if (c.group == Group::NumTrue) t->expression = std::string(object);
    return t;
}

// A trigger with the later conditions chained behind it; the actions go on the last link.
std::unique_ptr<Trigger> makeChain(const Parsed& p, Sprite* sprite, const TriggerRequest& request,
                                   const std::vector<Action*>& actions) {
    std::unique_ptr<Trigger> head;
    Trigger* last = nullptr;
    // For "FLGON|KEYCLICK|KEY_Z" the head tests the flag and owns a list with one trigger, which
    // tests the key and holds the actions. FireTriggers goes into that inner list only when the
    // head's condition holds, which makes the chain an AND.
    for (const Condition& c : p.conditions) {
        auto t = makeOne(c, p, sprite, request.name, request.object);
        if (!t) {
            host().fatalError = 1;
            return nullptr;
        }
        Trigger* raw = t.get();
        if (!head) {
            head = std::move(t);
        } else {
            auto chain = std::unique_ptr<TriggerList>(new (std::nothrow) TriggerList);
            if (!chain) {
                host().fatalError = 1;
                return nullptr;
            }
            chain->triggers.push_back(std::move(t));
            last->andChain = std::move(chain);
        }
        last = raw;
    }
    // The links before the last must stay without actions, since FireTriggers runs either a
    // trigger's chain or its actions, not both. The pointers are not owned here; the action store
    // keeps the actions.
    last->actions = actions;
    if (!p.permanent) {
        auto record = std::unique_ptr<RestoreRecord>(new (std::nothrow) RestoreRecord);
        if (!record) {
            host().fatalError = 1;
            return nullptr;
        }
        // At most 62 bytes, so that byte 62 stays as the terminator and byte 63 is free for the
        // key code. A longer name is cut.
        std::memcpy(record->triggerName, request.name.data(),
                    std::min<size_t>(request.name.size(), 62));
        std::memcpy(record->objectName, request.object.data(),
                    std::min<size_t>(request.object.size(), 63));
        record->triggerName[63] = static_cast<char>(p.key);
        record->keywords = p.keywords;
        // The record goes on the head because CollectRestoreRecords looks at the triggers of the
        // main lists and does not search the chains for records.
        head->restore = std::move(record);
    }
    return head;
}

// The lists the parsed keywords and object select (the owner's).
std::vector<TriggerList*> ownerLists(RenderState& r, const Parsed& p, const std::string& object,
                                     bool create, Sprite** sprite, std::string* error) {
    ActionState& a = *r.actions;
    std::vector<TriggerList*> lists;
    *sprite = nullptr;
    for (const Condition& c : p.conditions)
        if (c.group == Group::Sprite) {
            *sprite = FindSprite(r, object.c_str());
            // An empty result together with an error text means that the object is unknown. Empty
            // without a text means that no list is there or that none could be made, which
            // MakeTriggers tells apart by the text.
            if (!*sprite) {
                *error = "no such sprite";
                return {};
            }
        }
    // The first condition alone decides where the trigger hangs; the others travel in its chain.
    switch (p.conditions.front().group) {
        case Group::Sprite:
            if (TriggerList* l = SpriteTriggers(r, **sprite, create)) lists.push_back(l);
            break;
        case Group::Flag: {
            VariableRecord* v = globalVariable(r, object);
            if (!v) {
                *error = "no such variable";
                return {};
            }
            if (TriggerList* l = VariableTriggers(r, *v, create)) lists.push_back(l);
            break;
        }
        case Group::NumTrue: {
            // The trigger is hung on every variable that the expression names, since a change of
            // any of them can change the result. An expression without variables would have no
            // list to be checked from, so it is refused.
            const auto vars = namedVariables(r, object);
            if (vars.empty()) {
                *error = "the expression names no variable";
                return {};
            }
            for (VariableRecord* v : vars)
                if (TriggerList* l = VariableTriggers(r, *v, create)) lists.push_back(l);
            break;
        }
        // The key, mouse and action-wait lists are part of ActionState and exist from the start,
        // so create makes no difference to them.
        case Group::Key:
            lists.push_back(&a.keyList);
            break;
        case Group::Mouse:
            lists.push_back(&a.mouseList);
            break;
        case Group::ActionWait:
            lists.push_back(&a.actionWaitList);
            break;
    }
    return lists;
}

}  // namespace

uint32_t KeyCodeOf(std::string_view word) {
    const std::string w(word);
    uint32_t code = 0;
    size_t longest = 0;
    for (uint32_t i = 0; i < 98; ++i) {
        const size_t n = std::strlen(kKeyNames[i]);
        // The longest name wins because names contain each other: "KEYF12" matches KEYF1 (code 21)
        // and KEYF12 (code 22), and the result is 22. Between names of equal length the one
        // earlier in the table stays. Without any name the answer is 0, which is why codes start
        // at 1.
        if (n > longest && contains(w, kKeyNames[i])) {
            longest = n;
            code = i + 1;
        }
    }
    return code;
}

bool KeywordsNeedObject(std::string_view keywords) {
    Parsed p;
    std::string error;
    // A word that does not parse also answers false, so false does not prove the keywords valid.
    return parse(keywords, &p, &error) && p.needsObject;
}

int MakeTriggers(RenderState& render, const TriggerRequest& request,
                 const std::vector<Action*>& actions, std::string* error) {
    std::string ignored;
    // Gives the code below a string to write to when the caller does not want the text.
    if (!error) error = &ignored;
    Parsed p;
    if (!parse(request.keywords, &p, error)) return 0;
    Sprite* sprite = nullptr;
    const auto lists = ownerLists(render, p, std::string(request.object), true, &sprite, error);
    if (lists.empty()) {
        if (error->empty()) *error = "out of memory";
        return 0;
    }
    for (TriggerList* list : lists) {
        // Each list gets a chain of its own, because a trigger is owned by exactly one list. An
        // expression over two variables thus makes two triggers with the same name and actions.
        auto t = makeChain(p, sprite, request, actions);
        if (!t) {
            *error = "out of memory";
            return 0;
        }
        list->triggers.push_back(std::move(t));
    }
    return 1;
}

int RemoveTriggers(RenderState& render, const TriggerRequest& request) {
    Parsed p;
    std::string error;
    if (!parse(request.keywords, &p, &error)) return 0;
    Sprite* sprite = nullptr;
    // With create false a sprite or variable that has no list yet is not given one just to be
    // searched.
    const auto lists = ownerLists(render, p, std::string(request.object), false, &sprite, &error);
    int removed = 0;
    for (TriggerList* list : lists) {
        if (!list) continue;
        // Only the name is compared within the list, so a live trigger of that name goes even if
        // it was made with other keywords of the same owner.
        for (auto& t : list->triggers)
            if (!t->dead && t->name == request.name) {
                // The chain goes with it; while the list runs the record waits for the end.
                t->dead = list->hasDead = true;
                ++removed;
            }
        // While the list is busy, FireTriggers is walking it by index and holds a reference to a
        // trigger. Erasing now would pull that away, so the dead ones stay until the sweep at the
        // end of that walk.
        if (!list->busy && list->hasDead) {
            list->hasDead = false;
            auto& v = list->triggers;
            v.erase(std::remove_if(v.begin(), v.end(), [](const auto& t) { return t->dead; }),
                    v.end());
        }
    }
    return removed;
}

void WriteRestoreRecord(const RestoreRecord& record, uint8_t out[kRestoreRecordSize]) {
    std::memcpy(out, record.triggerName, 64);
    std::memcpy(out + 64, record.objectName, 64);
    // Lowest byte first, whatever the machine's own order: 0x80000080 is written as 80 00 00 80 at
    // offsets 128 to 131.
    for (int i = 0; i < 4; ++i) out[128 + i] = static_cast<uint8_t>(record.keywords >> (8 * i));
}

RestoreRecord ReadRestoreRecord(const uint8_t in[kRestoreRecordSize]) {
    RestoreRecord r;
    std::memcpy(r.triggerName, in, 64);
    std::memcpy(r.objectName, in + 64, 64);
    // Ends both names even if the bytes come from a damaged record. In the trigger name the end is
    // byte 62, since byte 63 is the key code and must survive.
    r.triggerName[62] = 0;
    r.objectName[63] = 0;
    for (int i = 0; i < 4; ++i) r.keywords |= static_cast<uint32_t>(in[128 + i]) << (8 * i);
    return r;
}

std::vector<SavedTrigger> CollectRestoreRecords(RenderState& render) {
    ActionState& a = *render.actions;
    std::vector<SavedTrigger> out;
    auto collect = [&](TriggerList& list) {
        for (auto& t : list.triggers) {
            // Permanent triggers have no record and are passed over, as are dead ones that still
            // wait for a sweep.
            if (t->dead || !t->restore) continue;
            SavedTrigger s;
            WriteRestoreRecord(*t->restore, s.record.data());
            const Trigger* last = t.get();
            // Follows the chain to its last link, the one that makeChain gave the actions.
            while (last->andChain && !last->andChain->triggers.empty())
                last = last->andChain->triggers.front().get();
            // Actions are saved by name because pointers mean nothing in a later run;
            // RestoreTrigger looks them up again.
            for (Action* action : last->actions) s.actionNames.push_back(action->name);
            out.push_back(std::move(s));
        }
    };
    collect(a.keyList);
    collect(a.mouseList);
    collect(a.actionWaitList);
    if (render.script) {
        VariableTable& normal = render.script->normalVariables;
        for (uint32_t i = 0; i < normal.count(); ++i)
            if (normal.at(i)->triggers) collect(*normal.at(i)->triggers);
    }
    for (Sprite* sprite : render.sprites)
        if (sprite->actions) collect(*static_cast<TriggerList*>(sprite->actions));
    return out;
}

int RestoreTrigger(RenderState& render, const SavedTrigger& saved) {
    const RestoreRecord r = ReadRestoreRecord(saved.record.data());
    // The keywords back as words.
    std::string words = "UNNEVER";
    auto add = [&](const Keyword& k) {
        // The separator keeps two neighbouring words from forming a third keyword, as parse
        // searches by substring.
        words += '|';
        words += k.word;
    };
    const uint32_t kw = r.keywords;
    if (kw & 0x40000) {
        // The five low bits and the mouse bit are compared as a whole, so 0x40001 gives
        // MOUSERIGHTCLICK and nothing else.
        for (const Keyword& k : kMouseKeywords)
            if ((kw & 0x4001F) == k.value) add(k);
    }
    // With the mouse bit set, the low bits belong to the mouse keyword, so the sprite-state
    // keywords are skipped; pointer keywords such as SPRCLICK can still be there.
    for (const Keyword& k : kSpriteKeywords)
        if ((kw & k.value) && (k.value >= 0x100 || !(kw & 0x40000))) add(k);
    for (const Keyword& k : kFlagKeywords)
        if (kw & k.value) add(k);
    if (kw & kNumTrue.value) add(kNumTrue);
    if (kw & kActWaitOff.value) add(kActWaitOff);
    const auto key = static_cast<uint8_t>(r.triggerName[63]);
    // The code comes from saved data and indexes the table, so it is checked first. Code 17 gives
    // index 16, "KEY_Z".
    if ((kw & kKeyClick.value) && key >= 1 && key <= 98) {
        add(kKeyClick);
        words += '|';
        words += kKeyNames[key - 1];
    }
    std::vector<Action*> actions;
    for (const std::string& name : saved.actionNames) {
        Action* a = FindAction(render, name);
        // All actions are looked up before a trigger is made, so a missing one leaves the lists
        // unchanged.
        if (!a) return 0;
        actions.push_back(a);
    }
    char name[64] = {};
    // Leaves out byte 63, so that the key code does not become part of the name.
    std::memcpy(name, r.triggerName, 62);
    return MakeTriggers(render, {name, words, r.objectName}, actions, nullptr);
}

}  // namespace tov
