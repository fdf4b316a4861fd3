// The command table: registration, look-up and the list of built-in commands.
#include "script/command_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/host.h"
#include "base/sjis.h"
#include "script/commands.h"
#include "script/interpreter.h"

namespace tov {

// Keeps the commands a script can call and finds them by name, either at the start of running text
// or as a whole name. RegisterCommand gives each entry to the list that owns it and then puts a
// plain pointer into the table, where a later registration of the same name replaces it.
// FindCommandPrefix searches lists grouped by first letter; they are derived from the table and
// rebuilt at the first search after a registration. FindCommandByName asks the table directly. The
// built-ins that have no handler of their own here are registered with UnavailableCommand, which
// reports failure until SetCommandHandler puts another in its place.
int UnavailableCommand(CommandContext&) {
    return kCommandFailed;
}

// Adds a command or replaces the one of the same name. Returns 0 when the name is empty or memory
// runs out, else 1.
int CommandTable::RegisterCommand(uint16_t number, std::string_view name, uint32_t flags,
                                  CommandHandler handler, uint16_t reserved) {
    // One leading # is dropped, so "#Jump" and "Jump" name the same entry.
    if (!name.empty() && name.front() == '#') name.remove_prefix(1);
    // Cut to 63 bytes, never through a double-byte character.
    size_t n = 0;
    while (n < name.size() && name[n] != '\0') {
        // With 62 single bytes followed by a double-byte character, 62 + 2 exceeds 63 and the name
        // ends at 62 bytes. The 64th byte is for the terminating zero.
        size_t w = isLeadByte(static_cast<uint8_t>(name[n])) ? 2 : 1;
        // A lead byte without its trail byte ends the name: the table keeps whole characters.
        if (n + w > 63 || n + w > name.size() || (w == 2 && name[n + 1] == '\0')) break;
        n += w;
    }
    if (n == 0) return 0;
    auto entry = std::unique_ptr<CommandEntry>(new (std::nothrow) CommandEntry);
    if (!entry) {
        reportOutOfMemory();
        return 0;
    }
    std::memcpy(entry->name, name.data(), n);
    entry->name[n] = 0;
    // The count is taken before this entry goes in, so it equals the entry's position. SetSprite
    // has 30 built-ins before it and becomes 10030.
    entry->number = number == kNextCommandNumber
                        ? static_cast<uint16_t>(kNextCommandNumber + table.count())
                        : number;
    entry->reserved = reserved;
    entry->flags = flags;
    entry->handler = handler;
    // The plain pointer has to be taken before the move below empties entry.
    CommandEntry* raw = entry.get();
    // Entries are kept even when replaced in the table, so the reserve must not fail midway.
    if (entries.size() == entries.capacity()) entries.reserve(entries.size() * 2 + 16);
    // Ownership is settled before the table learns the pointer, so the table never holds an entry
    // that nobody owns.
    entries.push_back(std::move(entry));
    // A replacement needs this too: the lists hold entry pointers and would go on returning the
    // old entry.
    indexStale = true;
    ++generation;
    // Only the pointer in the slot changes, so the command keeps its place and the count stays the
    // same. The old entry stays in entries, and pointers to it remain valid.
    if (CommandEntry** slot = table.find(raw->name, 1)) {
        *slot = raw;
        return 1;
    }
    if (!table.insert(raw->name, raw)) {
        // Takes back the push above and thereby frees the new entry, to which the table has no
        // pointer.
        entries.pop_back();
        reportOutOfMemory();
        return 0;
    }
    return 1;
}

int CommandTable::RegisterModuleCommand(std::string_view name, uint32_t flags,
                                        abi::CommandProcFn handler) {
    if (!RegisterCommand(kNextCommandNumber, name, flags, nullptr)) return 0;
    // After a successful registration the new entry is the last one, whether it was added or
    // replaced another. Its ordinary handler stays null.
    entries.back()->moduleHandler = handler;
    return 1;
}

// Changes the entry in place, so its number and flags stay and the prefix lists need no rebuild.
// Unlike in RegisterCommand, a leading # is not dropped, so the name has to come without it.
int CommandTable::SetCommandHandler(std::string_view name, CommandHandler handler) {
    if (name.empty() || name.size() > 63) return 0;
    char key[64];
    // A string_view need not end in a zero, so the name is copied to a terminated key. The length
    // test above leaves room for that zero.
    std::memcpy(key, name.data(), name.size());
    key[name.size()] = 0;
    CommandEntry* entry = table.lookup(key, 1);
    if (!entry) return 0;
    entry->handler = handler;
    return 1;
}

namespace {

// Changes only A to Z and leaves all other bytes alone, whatever the locale.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of name when it begins text, as names compare (ASCII letters without regard to
// case, double-byte characters exactly), else 0.
size_t namePrefixOf(const char* name, const char* text) {
    size_t i = 0;
    while (name[i]) {
        // The second byte of a Shift-JIS character can have the value of an ASCII letter. Folding
        // its case would make two different characters equal, so both bytes are compared as they
        // are.
        if (isLeadByte(static_cast<uint8_t>(name[i])) && name[i + 1]) {
            if (text[i] != name[i] || text[i + 1] != name[i + 1]) return 0;
            i += 2;
            continue;
        }
        // When text ends first, its zero differs from the name's byte and the loop stops here,
        // before reading past the end.
        if (lowerAscii(text[i]) != lowerAscii(name[i])) return 0;
        ++i;
    }
    return i;
}

}  // namespace

void CommandTable::rebuildIndex() {
    for (auto& list : byInitial) list.clear();
    for (uint32_t i = 0; i < table.count(); ++i) {
        CommandEntry* e = table.at(i);
        // The list is chosen by the folded first byte, which has to match the choice made in
        // FindCommandPrefix.
        byInitial[static_cast<uint8_t>(lowerAscii(e->name[0]))].push_back(e);
    }
    // Longer names go first because the search takes the first name that fits. Otherwise
    // "#SetSprTextFontFlag" could be taken as SetSprText, with "FontFlag" left over as text.
    for (auto& list : byInitial) {
        std::stable_sort(list.begin(), list.end(), [](CommandEntry* a, CommandEntry* b) {
            return std::strlen(a->name) > std::strlen(b->name);
        });
    }
    indexStale = false;
}

// Finds the longest command name that text begins with, with or without a leading #. No word end
// is required after the name, so message text may follow it directly. text must end in a zero, and
// *consumed is set only on a match.
CommandEntry* CommandTable::FindCommandPrefix(const char* text, size_t* consumed) {
    size_t skip = text[0] == '#' ? 1 : 0;
    const char* name = text + skip;
    // A name that begins with a double-byte character is never found here, only through
    // FindCommandByName.
    if (name[0] == '\0' || isLeadByte(static_cast<uint8_t>(name[0]))) return nullptr;
    // Rebuilding on demand means that registering all the built-ins in a row costs one rebuild and
    // not one for each.
    if (indexStale) rebuildIndex();
    for (CommandEntry* e : byInitial[static_cast<uint8_t>(lowerAscii(name[0]))]) {
        // The length reported includes the sign that was skipped: for "#Jump(morning)" it is 5, so
        // the caller goes on at the bracket.
        if (size_t n = namePrefixOf(e->name, name)) {
            *consumed = skip + n;
            return e;
        }
    }
    return nullptr;
}

CommandEntry* CommandTable::FindCommandByName(std::string_view text) const {
    // Here the # is required. A text of 64 bytes leaves a name of 63, which just fits into key
    // with its terminating zero.
    if (text.empty() || text.front() != '#' || text.size() > 64) return nullptr;
    char key[64];
    std::memcpy(key, text.data() + 1, text.size() - 1);
    key[text.size() - 1] = 0;
    return table.lookup(key, 1);
}

namespace {

struct BuiltinCommand {
    const char* name;
    uint16_t number;
    uint32_t flags;
    CommandHandler handler;
};

// A real function and not a null pointer, so calling a command without a handler of its own gives
// kCommandFailed.
constexpr CommandHandler kNone = &UnavailableCommand;

// The fixed registration order; numbers of 10000 become 10000 plus the position.
const BuiltinCommand kBuiltins[] = {
    {"Null", 0, 0x0, &CmdNothing},
    {"Start", 6, 0x2, &CmdNothing},
    {"End", 7, 0x2, &CmdEnd},
    {"Lock", 8, 0x40002, &CmdLock},
    {"Unlock", 9, 0x2, &CmdUnlock},
    {"Click", 10, 0x10, &CmdClick},
    {"Text", 1, 0x1e, kNone},
    {"Return", 2, 0x1a, kNone},
    {"Page", 3, 0x1a, kNone},
    {"Hit", 4, 0x1a, kNone},
    {"Wait", 29, 0x12, kNone},
    {"Time", 28, 0x13, &CmdTime},
    {"SkipOn", 30, 0x2, &CmdSkipOn},
    {"SkipOff", 30, 0x2, &CmdSkipOff},
    {"AutoOn", 31, 0x2, &CmdAutoOn},
    {"AutoOff", 32, 0x2, &CmdAutoOff},
    {"SetNumber", 16, 0x3, &CmdSetNumber},
    {"Number", 17, 0x3, &CmdNumber},
    {"IfNumber", 16, 0x3, &CmdIfNumber},
    {"RandomNumber", 18, 0x3, &CmdRandomNumber},
    {"SetSysNumber", 16, 0x3, &CmdSetSysNumber},
    {"SetMacroNumber", 16, 0x3, &CmdSetMacroNumber},
    {"SetSymbol", 16, 0x3, &CmdSetSymbol},
    {"GetStrLen", 16, 0x3, &CmdGetStrLen},
    {"SceneName", 11, 0x9, &CmdSceneName},
    {"IfJump", 19, 0x3, &CmdIfJump},
    {"Jump", 20, 0x3, &CmdJump},
    {"RandomJump", 21, 0x3, &CmdRandomJump},
    {"NoSaveOn", 33, 0x2, &CmdNoSave},
    {"NoSaveOff", 34, 0xa, &CmdNoSave},
    {"SetSprite", 10000, 0x3, kNone},
    {"SetSprAnm", 10000, 0x3, kNone},
    {"SetSprMsg", 10000, 0x3, kNone},
    {"SetSprMtn", 10000, 0x3, kNone},
    {"SetSprMsk", 10000, 0x3, kNone},
    {"SpriteSwitch", 10000, 0x1, kNone},
    {"ReLoadSprite", 10000, 0x1, kNone},
    {"SetSprPos", 10000, 0x3, kNone},
    {"ClearSprite", 10000, 0x1, kNone},
    {"SetSprTrance", 10000, 0x3, kNone},
    {"SetSprRect", 10000, 0x3, kNone},
    {"GetSprPos", 10000, 0x3, kNone},
    {"GetOnSpriteName", 10000, 0x3, kNone},
    {"SetSprColor", 10000, 0x3, kNone},
    {"SetSprReRect", 10000, 0x3, kNone},
    {"SetSprTileRect", 10000, 0x3, kNone},
    {"ReRectDraw", 10000, 0x3, kNone},
    {"ClearScreen", 10000, 0x1, kNone},
    {"SwapScreen", 10000, 0x1, kNone},
    {"SetEffectReady", 10000, 0x3, kNone},
    {"Effect", 10000, 0x21, kNone},
    {"SetMsgHit", 10000, 0x3, kNone},
    {"SetMsgPage", 10000, 0x3, kNone},
    {"SetSprText", 10000, 0x3, kNone},
    {"SetSprTextFontFlag", 10000, 0x3, kNone},
    {"SprWriteText", 10000, 0x1, kNone},
    {"ClearMessage", 10000, 0x2, kNone},
    {"Sound", 10000, 0x3, kNone},
    {"StopSound", 10000, 0x2, kNone},
    {"SetSoundInit", 10000, 0x3, kNone},
    {"SetSoundChGr", 10000, 0x3, kNone},
    {"SoundCh", 10000, 0x2, kNone},
    {"SoundGr", 10000, 0x2, kNone},
    {"PlayCh", 10000, 0x2, kNone},
    {"SetSndVolCh", 10000, 0x2, kNone},
    {"SetSndVolGr", 10000, 0x2, kNone},
    {"WaitSound", 10000, 0x2, kNone},
    {"Music", 10000, 0x3, kNone},
    {"StopMusic", 10000, 0x2, kNone},
    {"FadeOutMusic", 10000, 0x1, kNone},
    {"GetPlayMusicInfo", 10000, 0x3, kNone},
    {"RunAction", 10000, 0x1, kNone},
    {"DelRunAction", 10000, 0x1, kNone},
    {"SetAction", 10000, 0x3, kNone},
    {"DelAction", 10000, 0x3, kNone},
    {"SetRunAction", 10000, 0x3, kNone},
    {"ActionWait", 10000, 0x12, kNone},
    {"SetCursol", 10000, 0x3, kNone},
    {"UnRag", 10000, 0x3, kNone},
    {"SetSprF3D", 10000, 0x3, kNone},
    {"ScriptEnd", 10000, 0x2, &CmdScriptEnd},
    {"ScriptReset", 10000, 0x2, &CmdScriptReset},
    {"BackLog", 10000, 0x3, kNone},
    {"SetBackLog", 10000, 0x3, kNone},
    {"MakeSave", 10000, 0x2, kNone},
    {"Save", 10000, 0x3, kNone},
    {"Load", 10000, 0x13, kNone},
    {"CheckSaveData", 10000, 0x3, kNone},
    {"ReSetSaveData", 10000, 0x3, kNone},
    {"LockSelect", 8, 0x40002, &CmdLockSelect},
    {"UnlockSelect", 9, 0x2, &CmdUnlockSelect},
    {"MessageBox", 10000, 0x3, &CmdMessageBox},
    {"GetStringMessage", 10000, 0x3, &CmdGetStringMessage},
    {"GetYesNoMessage", 10000, 0x3, &CmdGetYesNoMessage},
    {"SetOnListStr", 10000, 0x3, &CmdSetOnListStr},
    {"SetOnCalListNumber", 10000, 0x3, &CmdSetOnCalListNumber},
    {"String", 10000, 0x3, &CmdString},
    {"Macro", 5, 0x2, &CmdNothing},
    {"EndMacro", 10000, 0x2, &CmdNothing},
    {"Define", 10000, 0x2, &CmdNothing},
    {"ApearMenu", 10000, 0x1, &CmdApearMenu},
    {"Movie", 10000, 0x1, kNone},
    {"SetMaskSelectSprite", 10000, 0x3, kNone},
    {"ClearInterseptMacro", 10000, 0x2, &CmdClearInterseptMacro},
};

// A row added or lost stops the build here. It would also shift the numbers of the later rows that
// are numbered by position.
static_assert(sizeof kBuiltins / sizeof kBuiltins[0] == 104,
              "the engine has 104 built-in commands");

}  // namespace

// The table should be empty at this point, since the numbers given by position depend on its
// count. A second run would put the handlers listed above back in place of those set since.
void RegisterBuiltinCommands(CommandTable& commands) {
    for (const BuiltinCommand& c : kBuiltins) {
        commands.RegisterCommand(c.number, c.name, c.flags, c.handler, 0);
    }
}

}  // namespace tov
