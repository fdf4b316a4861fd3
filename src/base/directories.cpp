// The engine's current directory: selecting subdirectories of the game and resolving names.
#include "base/directories.h"

#include <string>

#include "base/host.h"
#include "base/sjis.h"

namespace tov {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The engine's spelling of a game directory: '\' separators, no empty or trailing components.
std::string normalise(std::string_view name) {
    std::string out;
    size_t i = 0;
    while (i < name.size()) {
        if (isSeparator(name[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < name.size() && !isSeparator(name[j])) {
            // A second byte of a double-byte character may have the value of '\'.
            j += (isLeadByte(static_cast<uint8_t>(name[j])) && j + 1 < name.size()) ? 2 : 1;
        }
        if (!out.empty()) out += '\\';
        out.append(name.substr(i, j - i));
        i = j;
    }
    return out;
}

// True when the game directory dir exists below the base.
bool directoryExists(std::string_view dir) {
    if (dir.empty()) return platform::isDirectory(host().baseDirectory);
    platform::Resolved r = platform::resolveGamePath(host().baseDirectory, "", dir, true);
    return r.error == platform::PathError::None && platform::isDirectory(r.path);
}

}  // namespace

int selectSubdirectory(const char* name, int create) {
    // A leading separator names the root of the disk, never a directory of the game.
    if (!name || isSeparator(name[0])) return 0;
    std::string dir = normalise(name);
    if (!directoryExists(dir)) {
        if (create != 1) return 0;
        std::string levels = dir + "\\";
        if (!createDirectoryLevels("", levels.c_str()) || !directoryExists(dir)) return 0;
    }
    host().currentDirectory = std::move(dir);
    return 1;
}

void restoreBaseDirectory() {
    host().currentDirectory.clear();
}

platform::Resolved resolveInCurrent(const char* name, bool mustExist) {
    if (!name) return platform::Resolved{{}, platform::PathError::Invalid};
    return platform::resolveGamePath(host().baseDirectory, host().currentDirectory, name,
                                     mustExist);
}

int createDirectoryLevels(std::string_view dir, const char* path) {
    if (!path) return 0;
    const std::string_view p(path);
    for (size_t i = 0; i < p.size();) {
        if (isLeadByte(static_cast<uint8_t>(p[i])) && i + 1 < p.size()) {
            i += 2;
            continue;
        }
        if (!isSeparator(p[i])) {
            ++i;
            continue;
        }
        std::string_view level = p.substr(0, i);
        ++i;
        // A separator at the start names the root of the disk, which is never the game's.
        if (level.empty()) return 0;
        if (isSeparator(level.back())) continue;  // "a\\b": the doubled separator adds nothing
        platform::Resolved r = platform::resolveGamePath(host().baseDirectory, dir, level, false);
        if (r.error != platform::PathError::None) return 0;
        if (platform::isDirectory(r.path)) continue;
        if (!platform::makeDirectory(r.path)) return 0;
    }
    return 1;
}

}  // namespace tov
