// Resolution of the names games write (Shift-JIS, '\' or '/', any case) to host paths below a root.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/platform_internal.h"

namespace tov::platform {

namespace {

// Cached listings, keyed by host directory path. An entry is used only while the directory's
// modification time and identity are unchanged, so files made by other programs are seen too;
// this layer also drops the entry at once when it changes the directory itself.
struct Listing {
    struct timespec mtime {};
    ino_t inode = 0;
    dev_t device = 0;
    // (every ASCII letter upper-cased, name as on disk), sorted: the entries a name may match
    // are found by a binary search and then compared exactly by the caller.
    std::vector<std::pair<std::string, std::string>> names;
};

std::string foldAll(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

constexpr size_t kMaxListings = 256;

std::mutex gListingMutex;
std::map<std::string, Listing> gListings;

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Calls visit(name) for each entry of dir (from the cache when it is fresh) whose folded name
// equals folded, until it returns true.
template <typename Visit>
bool findInListing(const std::string& dir, const std::string& folded, Visit visit) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::lock_guard lock(gListingMutex);
    auto it = gListings.find(dir);
    if (it == gListings.end() || !sameTime(it->second.mtime, st.st_mtim) ||
        it->second.inode != st.st_ino || it->second.device != st.st_dev) {
        if (it == gListings.end() && gListings.size() >= kMaxListings) gListings.clear();
        Listing listing;
        listing.mtime = st.st_mtim;
        listing.inode = st.st_ino;
        listing.device = st.st_dev;
        for (DirEntry& entry : listDirectory(dir))
            listing.names.emplace_back(foldAll(entry.name), std::move(entry.name));
        std::sort(listing.names.begin(), listing.names.end());
        it = gListings.insert_or_assign(dir, std::move(listing)).first;
    }
    const auto& names = it->second.names;
    auto at = std::lower_bound(
        names.begin(), names.end(), folded,
        [](const auto& entry, const std::string& key) { return entry.first < key; });
    for (; at != names.end() && at->first == folded; ++at)
        if (visit(at->second)) return true;
    return false;
}

bool asciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// True when path[i] starts a double-byte character: a lead byte and a byte that may follow one.
// A lead byte before anything else ('/', a control, the end) stands alone, so that no
// component ever holds a host separator.
bool pairsAt(std::string_view path, size_t i) {
    return i + 1 < path.size() && detail::isSjisLead(static_cast<unsigned char>(path[i])) &&
           detail::isSjisTrail(static_cast<unsigned char>(path[i + 1]));
}

// Splits on '\' and '/'. With sjis, the second byte of a double-byte character (which may be
// 0x5C, as in "表" or "ソ") is never taken for a separator.
std::vector<std::string> splitPath(std::string_view path, bool sjis) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        if (sjis && pairsAt(path, i)) {
            part += path[i];
            part += path[++i];
        } else if (c == '\\' || c == '/') {
            parts.push_back(std::move(part));
            part.clear();
        } else {
            part += path[i];
        }
    }
    parts.push_back(std::move(part));
    return parts;
}

bool isAbsoluteOrDrive(std::string_view path) {
    if (path.empty()) return false;
    if (path[0] == '\\' || path[0] == '/') return true;
    auto c = static_cast<unsigned char>(path[0]);
    return path.size() >= 2 && path[1] == ':' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

// The game's components of dir followed by those of name, or the error that refuses them.
PathError components(std::string_view dir, std::string_view name, bool sjis,
                     std::vector<std::string>* out) {
    for (std::string_view text : {dir, name}) {
        if (text.find('\0') != std::string_view::npos) return PathError::Invalid;
        if (isAbsoluteOrDrive(text)) return PathError::Outside;
        for (std::string& part : splitPath(text, sjis)) {
            if (part.empty() || part == ".") continue;
            if (part == "..") return PathError::Outside;
            // No Windows name holds ':' (drive letters, alternate streams).
            if (part.find(':') != std::string::npos) return PathError::Invalid;
            out->push_back(std::move(part));
        }
    }
    return PathError::None;
}

struct Candidate {
    std::string spelling;
    bool utf8;  // compare as UTF-8 (every ASCII byte folds) or as Shift-JIS
};

// A spelling that is one host component: anything else would let the lookup walk elsewhere.
bool oneHostComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

std::vector<Candidate> candidatesFor(const std::string& part) {
    std::vector<Candidate> list;
    bool utf8 = isValidUtf8(part);
    list.push_back({part, utf8});
    if (!utf8) {
        list.push_back({sjisToUtf8(part), true});
    } else if (!std::all_of(part.begin(), part.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // A UTF-8 name also finds the file that an archive tool wrote with Shift-JIS bytes.
        std::string sjis = utf8ToSjis(part);
        if (sjisToUtf8(sjis) == part && sjis != part) list.push_back({sjis, false});
    }
    std::erase_if(list, [](const Candidate& c) { return !oneHostComponent(c.spelling); });
    return list;
}

std::string joinHost(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

struct Entry {
    std::string name;  // as the disk spells it
    bool link = false;
    bool directory = false;
    bool dangling = false;  // a link to nothing
};

// The entry of dir that the component names, or nullopt.
std::optional<Entry> findEntry(const std::string& dir, const std::string& part) {
    std::vector<Candidate> candidates = candidatesFor(part);
    std::optional<std::string> found;
    struct stat st {};
    // The exact spelling costs one call and is by far the most common case.
    for (const Candidate& c : candidates) {
        if (lstat(joinHost(dir, c.spelling).c_str(), &st) == 0) {
            found = c.spelling;
            break;
        }
    }
    for (size_t i = 0; !found && i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        findInListing(dir, foldAll(c.spelling), [&](const std::string& entry) {
            bool match = c.utf8 ? asciiEqualNoCase(entry, c.spelling)
                                : detail::sjisEqualNoCase(entry, c.spelling);
            if (match) found = entry;
            return match;
        });
        if (found && lstat(joinHost(dir, *found).c_str(), &st) != 0) found.reset();
    }
    if (!found) return std::nullopt;
    Entry entry{*found, S_ISLNK(st.st_mode), S_ISDIR(st.st_mode)};
    if (entry.link) {
        struct stat target {};
        if (stat(joinHost(dir, entry.name).c_str(), &target) != 0)
            entry.dangling = true;
        else
            entry.directory = S_ISDIR(target.st_mode);
    }
    return entry;
}

std::optional<std::string> realPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string result = real;
    std::free(real);
    return result;
}

bool inside(const std::string& realRoot, const std::string& realPath) {
    if (realPath == realRoot) return true;
    std::string prefix = realRoot == "/" ? realRoot : realRoot + "/";
    return realPath.compare(0, prefix.size(), prefix) == 0;
}

Resolved resolveParts(const std::string& root, const std::vector<std::string>& parts,
                      bool mustExist) {
    if (!isDirectory(root)) return {{}, PathError::NotFound};
    std::string current = root;
    while (current.size() > 1 && current.back() == '/') current.pop_back();
    std::optional<std::string> realRoot;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        auto entry = findEntry(current, parts[i]);
        // A link to nothing names no file, and creating through it would create its target,
        // which may lie anywhere.
        if (entry && entry->dangling)
            return {{}, mustExist ? PathError::NotFound : PathError::Outside};
        if (!entry) {
            if (!last || mustExist) return {{}, PathError::NotFound};
            const std::string& part = parts[i];
            std::string spelling = isValidUtf8(part) ? part : sjisToUtf8(part);
            if (!oneHostComponent(spelling)) return {{}, PathError::Invalid};
            current = joinHost(current, spelling);
            break;
        }
        current = joinHost(current, entry->name);
        if (!last && !entry->directory) return {{}, PathError::NotFound};
        // Without ".." and without links the path cannot leave the root. A symbolic link below
        // the root may lead anywhere: each one, at any depth, must end inside the root's real
        // path, before anything is looked up through it.
        if (entry->link) {
            if (!realRoot) realRoot = realPath(root);
            auto real = realPath(current);
            if (!realRoot || !real) return {{}, PathError::NotFound};
            if (!inside(*realRoot, *real)) return {{}, PathError::Outside};
        }
    }
    return {current, PathError::None};
}

}  // namespace

namespace detail {

void invalidateListingOf(const std::string& hostPath) {
    std::string dir = parentOf(hostPath);
    std::lock_guard lock(gListingMutex);
    gListings.erase(dir);
    // The same directory may be cached under another spelling ("a/b" and "a/b/").
    gListings.erase(dir + "/");
}

}  // namespace detail

Resolved resolveGamePath(const std::string& root, std::string_view dir, std::string_view name,
                         bool mustExist) {
    std::vector<std::string> sjisParts;
    PathError error = components(dir, name, true, &sjisParts);
    if (error != PathError::None) return {{}, error};
    Resolved result = resolveParts(root, sjisParts, mustExist);
    if (result.error != PathError::NotFound) return result;
    // A UTF-8 name may have a separator right after a byte that Shift-JIS takes for a lead byte;
    // split that way it names another path, which is tried second.
    std::vector<std::string> byteParts;
    if (!isValidUtf8(dir) || !isValidUtf8(name)) return result;
    if (components(dir, name, false, &byteParts) != PathError::None) return result;
    if (byteParts == sjisParts) return result;
    Resolved second = resolveParts(root, byteParts, mustExist);
    return second.error == PathError::None || second.error == PathError::Outside ? second : result;
}

std::string joinGamePath(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (name.empty()) return std::string(dir);
    // Does dir already end in a separator? A 0x5C that is the second byte of a character is not.
    bool endsInSeparator = false;
    for (size_t i = 0; i < dir.size(); ++i) {
        auto c = static_cast<unsigned char>(dir[i]);
        if (pairsAt(dir, i)) {
            ++i;
            endsInSeparator = false;
        } else {
            endsInSeparator = c == '\\' || c == '/';
        }
    }
    std::string out(dir);
    if (!endsInSeparator) out += '\\';
    out += name;
    return out;
}

}  // namespace tov::platform
