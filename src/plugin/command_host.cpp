// The command plug-in host: loading the "Command*" modules, registering their commands and the
// host callbacks their handlers use.
#include "plugin/command_host.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "base/host.h"
#include "base/message.h"
#include "plugin/discovery.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

// The script state the callbacks act on; see CallbackStateScope.
ScriptState* gCallbackState = nullptr;

// A line longer than 255 characters is cut to fit. vsnprintf answers the length the full text
// would have had, so n only tells whether there is something to write and the length sent on comes
// from strlen.
void logLine(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) writeDebugLog(line, std::strlen(line));
}

// The length of text when it ends within max bytes, else max + 1 (no more bytes are read).
size_t boundedLength(const char* text, size_t max) {
    // With max 59, a name of 59 characters stops at its terminator in text[59] and gives 59. One
    // of 60 or more leaves the loop at 60, so callers test for "greater than max".
    size_t n = 0;
    while (n <= max && text[n] != '\0') ++n;
    return n;
}

bool startsWithCommandNoCase(const char* name) {
    static constexpr char kWord[] = "command";
    // The first differing character ends the loop, and a terminator differs from every letter of
    // the word, so a name shorter than seven characters is never read past its end.
    for (size_t i = 0; i < 7; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kWord[i]) return false;
    }
    return true;
}

// The standard text-to-integer conversion of the text after "Command", kept within 32 bits.
uint32_t interfaceNumber(const char* rest) {
    // Text without leading digits converts to 0, the number for which loadModule fills in the
    // callbacks. strtoll itself saturates on overflow, so even a huge number ends up in one of the
    // two clamps below. "12" gives 12 and "-1" gives 0xFFFFFFFF.
    errno = 0;
    const long long n = std::strtoll(rest, nullptr, 10);
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (n < std::numeric_limits<int32_t>::min()) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(n));
}

// Turns an exported address into a typed function pointer. Nothing checks the signature, so Fn
// must be the type the interface defines for that export; a missing export stays null and has to
// be tested by the caller.
template <class Fn>
Fn as(void* symbol) {
    return reinterpret_cast<Fn>(symbol);
}

// The result points into path itself, so it is valid only as long as that string lives unchanged.
// "game/DLL/a.tdl" gives "a.tdl", and a path without a slash is returned whole.
const char* fileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// Appends the module's commands; false when memory runs out.
bool addCommands(CommandPluginSystem& system, platform::Library& module, const char* file,
                 const char* const* names, uint32_t count, abi::GetCommandFlagFn getFlag) {
    try {
        // Room for the whole list is made up front, so push_back in the loop never has to
        // allocate. Skipped commands merely leave some of that room free.
        system.entries.reserve(system.entries.size() + count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = names[i];
        // A skipped command does not shift the others: i goes on counting, so getFlag and
        // entry.index keep using the position in the module's own list, not the position in
        // system.entries.
        if (!name) {
            logLine("command module %s: command %u has no name; skipped", file, i);
            continue;
        }
        const size_t length = boundedLength(name, kMaxCommandNameLength);
        // boundedLength answers 60 for anything too long, so one comparison covers overlong and
        // unterminated names. An accepted name is at most 59 bytes and fits entry.name whole,
        // without the cut copyName64 would make.
        if (length == 0 || length > kMaxCommandNameLength) {
            logLine(
                "command module %s: the name of command %u is empty or longer than %zu bytes;"
                " skipped",
                file, i, kMaxCommandNameLength);
            continue;
        }
        CommandPluginEntry entry;
        copyName64(entry.name, name);
        const std::string proc = std::string(name, length) + "Proc";
        // A missing handler does not drop the command here. The entry is kept with a null handler,
        // and registerCommandPlugins logs it and leaves it out.
        entry.handler = as<abi::CommandProcFn>(module.symbol(proc.c_str()));
        // Bits above the low 16 are dropped without a word, while unknown bits within them are
        // logged. An answer of 0x10041 becomes 0x41, bit 0x40 is reported, and the entry gets
        // 0x01.
        const uint32_t flags = getFlag(i) & 0xFFFFu;
        if (flags & ~uint32_t{kModuleCommandFlags})
            logLine("command module %s: command %s has unknown flag bits 0x%X; cleared", file,
                    entry.name, flags & ~uint32_t{kModuleCommandFlags});
        entry.flags = static_cast<uint16_t>(flags & kModuleCommandFlags);
        // This is the module's pointer and not a copy, which is why the entries must be gone
        // before the library is.
        entry.nameText = name;
        entry.index = static_cast<uint16_t>(i);
        system.entries.push_back(entry);
    }
    return true;
}

// Loads one file; false only when memory runs out.
bool loadModule(CommandPluginSystem& system, const std::string& path) {
    // The library is owned by this local pointer until the last step, so each early return also
    // frees the module. Those returns give true because a skipped module must not stop
    // loadCommandPlugins from going on to the next file.
    std::unique_ptr<platform::Library> module = platform::Library::open(path);
    if (!module) return true;
    const char* file = fileName(path);
    auto getDllName = as<abi::GetDllNameFn>(module->symbol("GetDllName"));
    if (!getDllName) return true;
    const char* answered = getDllName();
    if (!answered) return true;
    const size_t length = boundedLength(answered, kMaxModuleNameLength);
    // Modules of other kinds share the directory and are passed over silently here, before the
    // length check that logs. Eight is the seven letters of "Command" and at least one more
    // character, which also makes the seven-byte comparison stay inside the text.
    if (length < 8 || !startsWithCommandNoCase(answered)) return true;
    if (length > kMaxModuleNameLength) {
        logLine("command module %s: its name is longer than %zu bytes; skipped", file,
                kMaxModuleNameLength);
        return true;
    }
    // The array has one byte more than the longest name and starts zeroed, so the copied text is
    // terminated without a separate step. name + 7 is then the text after "Command".
    char name[kMaxModuleNameLength + 1] = {};
    std::memcpy(name, answered, length);
    const uint32_t number = interfaceNumber(name + 7);

    auto getDllNames = as<abi::GetDllNamesFn>(module->symbol("GetDllNames"));
    if (!getDllNames) return true;
    uint32_t count = 0;
    const char* const* names = getDllNames(&count);
    // An empty list is no misbehaviour, so the module is dropped without a log line.
    if (count == 0) return true;
    // The upper limit also bounds the loop in addCommands and keeps every position within the 16
    // bits of entry.index.
    if (!names || count > kMaxCommandsPerModule) {
        logLine("command module %s: lists %u commands%s; skipped", file, count,
                names ? " (too many)" : " without a list");
        return true;
    }
    auto getFlag = as<abi::GetCommandFlagFn>(module->symbol("GetCommandFlag"));
    auto initCommand = as<abi::InitCommandFn>(module->symbol("InitCommand"));
    if (!getFlag || !initCommand) return true;

    // All modules are handed the same table, so the number is written anew before each
    // InitCommand. The callbacks are filled in before the call too, since a module may use the
    // table as soon as it receives it.
    system.table.interfaceNumber = number;
    if (number == 0) fillCommandCallbacks(system.table);
    {
        // No script runs yet: callbacks made during the initialisation answer 0.
        CallbackStateScope scope(nullptr);
        // InitCommand runs only after the name, the list and the required exports have passed, and
        // before any flag is asked for. An answer of 0 refuses the load: no entry has been added
        // yet, so freeing the module leaves nothing behind.
        if (!initCommand(&system.table)) return true;
    }
    if (!addCommands(system, *module, file, names, count, getFlag)) return false;
    try {
        // Only the owning pointer moves. The Library object stays where it is, so the handlers and
        // name pointers just stored in the entries remain valid.
        system.modules.push_back(std::move(module));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The state a callback acts on, or null (with a line in the debug log) outside a handler.
ScriptState* callbackState(const char* callback) {
    // The log line names the callback that was called, so each caller passes its own interface
    // name. Callers test the result first and answer 0 when it is null.
    if (!gCallbackState) logLine("command module: %s called while no command runs", callback);
    return gCallbackState;
}

// A variable name from a module: null, empty or unterminated within 64 bytes is no name.
bool usableName(const char* name) {
    return name && name[0] != '\0' && boundedLength(name, 63) <= 63;
}

// Callbacks that return a single value have no size to pass and give 1, so for them only the null
// test counts. A text buffer of size 0 is refused because not even a terminator would fit.
bool usableBuffer(const char* callback, const void* buffer, uint32_t size) {
    if (buffer && size > 0) return true;
    logLine("command module: %s called without a buffer", callback);
    return false;
}

// The single value word carries either a number in its low 32 bits or the address of a text, as
// type says. The value is built completely before the variable is looked up, so a refused type or
// text leaves the variable as it was.
int32_t TOV_STDCALL hostSetVariable(const char* name, uintptr_t value, uint32_t type) {
    ScriptState* state = callbackState("SetVariable");
    if (!state || !usableName(name)) return 0;
    Value v;
    // Where uintptr_t has 64 bits this drops the upper half, which means nothing for numbers. The
    // string case goes back to the full value because it needs the whole address.
    const uint32_t word = static_cast<uint32_t>(value);
    switch (type) {
        case abi::kVariableFlag:
            v.setFlag(static_cast<int32_t>(word));
            break;
        case abi::kVariableInteger:
            v.setInt(static_cast<int32_t>(word));
            break;
        case abi::kVariableFloat: {
            float f;
            // The word holds the bits of the float, not a number to convert: 0x3F800000 becomes
            // 1.0. Copying the bytes reinterprets them without breaking the aliasing rules.
            std::memcpy(&f, &word, sizeof f);
            v.setFloat(f);
            break;
        }
        case abi::kVariableString: {
            const char* text = reinterpret_cast<const char*>(value);
            if (!text) return 0;
            const size_t length = boundedLength(text, kMaxStringValue);
            // A text over the limit is refused as a whole, never stored shortened.
            if (length > kMaxStringValue) return 0;
            v.setString(std::string_view(text, length));
            break;
        }
        default:
            // A double does not fit the one value word; other codes are no type.
            logLine("command module: SetVariable of %s with type %u refused", name, type);
            return 0;
    }
    VariableRecord* record = FindVariable(*state, name);
    if (!record) return 0;
    AssignValue(*state, *record, v);
    return 1;
}

// The first switch brings the stored value to a double, the second writes it in the wanted type.
// An answer of 0 does not always mean that out is untouched: a string read as a number is written
// to out and still answers 0.
int32_t TOV_STDCALL hostGetVariable(const char* name, void* out, uint32_t wanted) {
    ScriptState* state = callbackState("GetVariable");
    if (!state || !usableName(name) || !out || wanted == 0) return 0;
    // Unknown type codes are turned away before the lookup, so the second switch needs no default
    // case.
    if (wanted != abi::kVariableFlag && wanted != abi::kVariableInteger &&
        wanted != abi::kVariableFloat && wanted != abi::kVariableDouble &&
        wanted != abi::kVariableString)
        return 0;
    VariableRecord* record = FindVariable(*state, name);
    if (!record) return 0;
    const Value& v = record->value;
    double number = 0;
    int32_t result = 1;
    switch (v.type) {
        case kTypeFlag:
        case kTypeInt:
            number = v.i;
            break;
        case kTypeFloat:
            number = static_cast<double>(v.f);
            break;
        case kTypeDouble:
            number = v.d;
            break;
        case kTypeString:
            if (wanted == abi::kVariableString) {
                // The extra byte takes the terminator along.
                std::memcpy(out, v.s.c_str(), v.s.size() + 1);
                return 1;
            }
            // Whole numbers are parsed directly instead of through a double. "12abc" writes 12,
            // "abc" writes 0, and both answer 0.
            if (wanted == abi::kVariableFlag || wanted == abi::kVariableInteger) {
                const int32_t n = static_cast<int32_t>(std::strtol(v.s.c_str(), nullptr, 10));
                std::memcpy(out, &n, sizeof n);
                return 0;
            }
            // For a float or double the parsed number goes on to the second switch, but with the
            // answer set to 0: "1.5" writes 1.5 and returns 0.
            number = std::strtod(v.s.c_str(), nullptr);
            result = 0;
            break;
        default:
            return 0;
    }
    switch (wanted) {
        case abi::kVariableFlag:
        case abi::kVariableInteger: {
            // Flags and integers are taken as stored; the 0 is a start value for floats and
            // doubles, which the next block replaces. There the range is tested before the cast,
            // because casting an out-of-range double is undefined in C++. 2.9 gives 2, -2.9 gives
            // -2, and 3e9 gives 2147483647.
            int32_t n = v.type == kTypeFlag || v.type == kTypeInt ? v.i : 0;
            if (v.type == kTypeFloat || v.type == kTypeDouble) {
                // Truncated toward zero; out of range (or not a number) saturates.
                if (std::isnan(number))
                    n = 0;
                else if (number >= 2147483647.0)
                    n = std::numeric_limits<int32_t>::max();
                else if (number <= -2147483648.0)
                    n = std::numeric_limits<int32_t>::min();
                else
                    n = static_cast<int32_t>(number);
            }
            // The bytes are copied because out is an untyped address from the module, and memcpy
            // makes no demand on its alignment.
            std::memcpy(out, &n, sizeof n);
            break;
        }
        case abi::kVariableFloat: {
            const float f = static_cast<float>(number);
            std::memcpy(out, &f, sizeof f);
            break;
        }
        case abi::kVariableDouble:
            std::memcpy(out, &number, sizeof number);
            break;
        // Only numeric values arrive here, since a stored string was already copied out in the
        // first switch.
        case abi::kVariableString: {
            std::string text;
            ValueToText(v, text);
            std::memcpy(out, text.c_str(), text.size() + 1);
            break;
        }
    }
    return result;
}

// The argument callbacks share one shape: find the running state, check the output address, then
// let the script's own argument reader do the work and pass on its answer. With no state the check
// of the buffer is skipped, so only one line is logged.
int32_t TOV_STDCALL hostGetArgRaw(char* buffer, uint32_t size) {
    ScriptState* state = callbackState("GetArgRaw");
    if (!state || !usableBuffer("GetArgRaw", buffer, size)) return 0;
    return GetArgRaw(*state, buffer, size);
}

int32_t TOV_STDCALL hostGetArgDecimal(int32_t* out) {
    ScriptState* state = callbackState("GetArgDecimal");
    if (!state || !usableBuffer("GetArgDecimal", out, 1)) return 0;
    return GetArgDecimal(*state, out);
}

int32_t TOV_STDCALL hostGetArgHex(uint32_t* out) {
    ScriptState* state = callbackState("GetArgHex");
    if (!state || !usableBuffer("GetArgHex", out, 1)) return 0;
    return GetArgHex(*state, out);
}

int32_t TOV_STDCALL hostGetArgFloat(float* out) {
    ScriptState* state = callbackState("GetArgFloat");
    if (!state || !usableBuffer("GetArgFloat", out, 1)) return 0;
    return GetArgFloat(*state, out);
}

int32_t TOV_STDCALL hostGetArgDouble(double* out) {
    ScriptState* state = callbackState("GetArgDouble");
    if (!state || !usableBuffer("GetArgDouble", out, 1)) return 0;
    return GetArgDouble(*state, out);
}

int32_t TOV_STDCALL hostGetArgNumberText(int32_t* out, char* buffer, uint32_t size) {
    ScriptState* state = callbackState("GetArgNumberText");
    if (!state || !usableBuffer("GetArgNumberText", out, 1) ||
        !usableBuffer("GetArgNumberText", buffer, size))
        return 0;
    // The argument is read once as text, and the number is taken from that same text. If the read
    // fails, the number output is left unwritten.
    if (!GetArgString(*state, buffer, size)) return 0;
    int32_t n = 0;
    // Text that is no decimal number counts as 0, whatever ScanDecimal left in n. The callback
    // still answers 1, because the text itself was delivered.
    if (!ScanDecimal(buffer, &n)) n = 0;
    *out = n;
    return 1;
}

// The 1 only satisfies the size test and is not the number of values; the module's array has to
// hold the whole rectangle.
int32_t TOV_STDCALL hostGetArgRect(int32_t* outFour) {
    ScriptState* state = callbackState("GetArgRect");
    if (!state || !usableBuffer("GetArgRect", outFour, 1)) return 0;
    return GetArgRect(*state, outFour);
}

int32_t TOV_STDCALL hostGetArgString(char* buffer, uint32_t size) {
    ScriptState* state = callbackState("GetArgString");
    if (!state || !usableBuffer("GetArgString", buffer, size)) return 0;
    return GetArgString(*state, buffer, size);
}

int32_t TOV_STDCALL hostGetArgInt(int32_t* out) {
    ScriptState* state = callbackState("GetArgInt");
    if (!state || !usableBuffer("GetArgInt", out, 1)) return 0;
    return GetArgInt(*state, out);
}

struct ModuleRunner final : ModuleCommandPort {
    // The handler is called without a null test. That holds because registerCommandPlugins hands
    // only entries with a handler to the command table.
    int runModuleCommand(ScriptState& state, const CommandEntry& command) override {
        int32_t r;
        {
            // The inner block ends the scope right after the handler returns, so the previous
            // state is back before the result is judged.
            CallbackStateScope scope(&state);
            r = command.moduleHandler();
        }
        // Results 0 to 3 are passed on unchanged. Anything else, such as 4 or -1, is logged and
        // becomes 0.
        if (r >= 0 && r <= 3) return r;
        logLine("command module: %s answered the unknown result %d; the command is ended",
                command.name, r);
        return 0;
    }
};

}  // namespace

// Remembering the previous pointer lets scopes nest: if a handler for state A leads to one for
// state B, callbacks act on B until the inner scope ends and then on A again. Scopes must end in
// the reverse order of their start, which local variables guarantee. The pointer is a plain
// global, shared by all threads.
CallbackStateScope::CallbackStateScope(ScriptState* state) : previous_(gCallbackState) {
    gCallbackState = state;
}

CallbackStateScope::~CallbackStateScope() {
    gCallbackState = previous_;
}

// Only the callback words are written; the interface number in the same table is set separately by
// loadModule.
void fillCommandCallbacks(abi::CommandHostTable& table) {
    table.setVariable = hostSetVariable;
    table.getVariable = hostGetVariable;
    table.getArgRaw = hostGetArgRaw;
    table.getArgDecimal = hostGetArgDecimal;
    table.getArgHex = hostGetArgHex;
    table.getArgFloat = hostGetArgFloat;
    table.getArgDouble = hostGetArgDouble;
    table.getArgNumberText = hostGetArgNumberText;
    table.getArgRect = hostGetArgRect;
    table.getArgString = hostGetArgString;
    table.getArgInt = hostGetArgInt;
}

// loaded becomes 1 only after the whole list has been gone through. When memory runs out it stays
// 0, and whatever was collected so far remains until the next load or the destructor.
int loadCommandPlugins(CommandPluginSystem& system) {
    // Start-up runs before any command table can point into an earlier load.
    system.loaded = 0;
    // Entries go first because their names and handlers point into the libraries that the next
    // line frees.
    system.entries.clear();
    system.modules.clear();
    // Without a "DLL" directory the list is empty, the loop does nothing and the load still
    // succeeds.
    const ModuleList list = listModuleFiles();
    for (const std::string& path : list.files) {
        if (!loadModule(system, path)) {
            host().fatalError = 1;
            return 0;
        }
    }
    system.loaded = 1;
    return 1;
}

// Must follow a load, and system has to stay alive while the commands can run, since the
// registered handlers are code inside its modules.
void registerCommandPlugins(const CommandPluginSystem& system, CommandTable& commands) {
    for (const CommandPluginEntry& entry : system.entries) {
        // This is where a missing handler finally drops the command, which lets the runner call
        // handlers untested.
        if (!entry.handler) {
            logLine("command module: command %s has no export %sProc; not registered", entry.name,
                    entry.name);
            continue;
        }
        commands.RegisterModuleCommand(entry.name, entry.flags, entry.handler);
    }
}

// The runner holds no data and gets the state with each call, so one shared object serves all
// script states.
ModuleCommandPort& commandModuleRunner() {
    static ModuleRunner runner;
    return runner;
}

}  // namespace tov
