// Plug-in discovery: the module files of the game's "DLL" directory and the first-match search.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tov {

// Where a kind's entry points come from.
enum class ModuleKind : uint8_t {
    None,      // nothing loaded
    External,  // a *.tdl module of the game
    Native,    // the host's own module, drawing, reading input... through the platform
    Default,   // the inert built-in system of the original, the last fallback
};

// The module files of the plug-in directory, in enumeration order.
struct ModuleList {
    bool directoryFound = false;     // the game has a "DLL" directory
    std::vector<std::string> files;  // host paths of its "*.tdl" files
};

// Lists "*.tdl" (extension compared without regard to case) in the subdirectory "DLL" of
// host().baseDirectory (found without regard to case), sorted by name, which is the enumeration
// order. As the original did, the current directory is left at "DLL" when it exists. A missing
// directory gives an empty list; it is never created.
ModuleList listModuleFiles();

// How a module's answer to GetDllName is compared with the wanted name.
enum class NameMatch {
    CompareNames,  // compareNames: draw and sound
    NoCase,        // ASCII case-blind equality: input ("DirectInput") and effects ("Effect")
};

// A module kept by the search, with its exports in the order asked for.
struct FoundModule {
    std::unique_ptr<platform::Library> library;
    std::vector<void*> symbols;
    std::string file;
};

// True when the name a module answered equals wanted under match (a null name never does).
bool moduleNameMatches(const char* answered, const char* wanted, NameMatch match);

// Opens the files in order and keeps the first one that loads, exports GetDllName, answers
// wanted and exports every name of exports[0..count); every other library is freed again. False
// when none fits (found is then left empty).
bool findModule(const ModuleList& list, const char* wanted, NameMatch match,
                const char* const* exports, size_t count, FoundModule* found);

// Copies a name into a 64-byte field, cut to 63 bytes (never inside a double-byte character),
// zero-padded. A null name gives an empty field.
void copyName64(char (&field)[64], const char* name);

}  // namespace tov
