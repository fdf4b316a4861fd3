// Plug-in discovery: listing the module files and the first-match search over them.
#include "plugin/discovery.h"

#include <algorithm>
#include <cstring>

#include "base/directories.h"
#include "base/host.h"
#include "base/message.h"
#include "base/name_table.h"
#include "base/sjis.h"
#include "plugin/abi.h"

namespace tov {

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The difference is tested before the terminator. If one string is shorter, its terminator differs
// from the other's character and the loop ends there, so neither is read past its end.
bool equalNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
        if (*a == '\0') return true;
    }
}

bool hasModuleExtension(const std::string& name) {
    constexpr const char* kExtension = ".tdl";
    // Something must stand before the extension: "a.tdl" and "A.TDL" pass, a file named just
    // ".tdl" does not.
    if (name.size() <= 4) return false;
    return equalNoCase(name.c_str() + name.size() - 4, kExtension);
}

}  // namespace

ModuleList listModuleFiles() {
    ModuleList list;
    const std::string& base = host().baseDirectory;
    platform::Resolved dir = platform::resolveGamePath(base, "", "DLL");
    if (dir.error != platform::PathError::None || !platform::isDirectory(dir.path)) return list;
    list.directoryFound = true;
    // Reached only once the directory is known to exist, so a game without one keeps its current
    // directory.
    selectSubdirectory("DLL", 0);
    for (const platform::DirEntry& entry : platform::listDirectory(dir.path)) {
        // A subdirectory is left out even if its name ends in ".tdl".
        if (entry.directory || !hasModuleExtension(entry.name)) continue;
        list.files.push_back(dir.path + "/" + entry.name);
    }
    return list;
}

bool moduleNameMatches(const char* answered, const char* wanted, NameMatch match) {
    // findModule passes the module's answer in untested, so null has to be caught before either
    // comparison.
    if (!answered || !wanted) return false;
    if (match == NameMatch::CompareNames) return compareNames(answered, wanted) == 0;
    return equalNoCase(answered, wanted);
}

// Each library belongs to one turn of the loop and is freed on every continue. found is written
// only after all tests have passed, and its symbols keep the order of exports, on which callers
// such as takeModule rely by index.
bool findModule(const ModuleList& list, const char* wanted, NameMatch match,
                const char* const* exports, size_t count, FoundModule* found) {
    for (const std::string& file : list.files) {
        std::string error;
        std::unique_ptr<platform::Library> library = platform::Library::open(file, &error);
        if (!library) {
            // Skipped, as the original did, but the author learns why the module is not used.
            const std::string line = "module skipped: " + error;
            writeDebugLog(line.data(), line.size());
            continue;
        }
        auto getDllName = reinterpret_cast<abi::GetDllNameFn>(library->symbol("GetDllName"));
        if (!getDllName || !moduleNameMatches(getDllName(), wanted, match)) continue;
        std::vector<void*> symbols(count, nullptr);
        bool complete = true;
        for (size_t i = 0; i < count && complete; ++i) {
            symbols[i] = library->symbol(exports[i]);
            complete = symbols[i] != nullptr;
        }
        if (!complete) continue;
        found->library = std::move(library);
        found->symbols = std::move(symbols);
        found->file = file;
        return true;
    }
    return false;
}

// Steps over whole characters. After 62 single bytes a double-byte character would need 64, so the
// copy stops at 62, while a single byte would still fit as the 63rd. A lead byte directly before
// the terminator counts as one byte, so the terminator is not stepped over.
void copyName64(char (&field)[64], const char* name) {
    std::memset(field, 0, sizeof field);
    if (!name) return;
    size_t length = 0;
    while (name[length] != '\0') {
        size_t step =
            (isLeadByte(static_cast<uint8_t>(name[length])) && name[length + 1] != '\0') ? 2 : 1;
        if (length + step > sizeof field - 1) break;
        length += step;
    }
    std::memcpy(field, name, length);
}

}  // namespace tov
