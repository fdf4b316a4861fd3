// The per-user key-value store that stands in for the registry: a text file replaced atomically.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/platform.h"
#include "platform/posix/platform_internal.h"

namespace tov::platform {

namespace {

std::mutex gSettingsMutex;
std::string gSettingsFile;  // empty: the default file in the user's configuration directory

std::string settingsPath() {
    if (!gSettingsFile.empty()) return gSettingsFile;
    return userConfigDirectory() + "/registry.txt";
}

// Keys are written with the bytes that would break a line ('%', '=', controls) as %XX.
std::string escapeKey(std::string_view key) {
    std::string out;
    for (unsigned char c : key) {
        if (c < 0x20 || c == 0x7F || c == '%' || c == '=') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

struct Line {
    std::string text;  // the line as stored
    std::string key;   // unescaped; empty when the line is not an entry
    uint32_t value = 0;
};

// Parses "KEY=VALUE" (VALUE a decimal word). Lines that are not entries are kept as they are, so
// a rewrite never loses what another version wrote.
// The stored text keeps its line end ("\r" included): a rewrite gives back the same bytes, and
// a line that was no entry does not become one by losing a byte.
Line parseLine(std::string text) {
    Line line;
    line.text = std::move(text);
    std::string_view entry = line.text;
    if (!entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
    size_t eq = entry.rfind('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 >= entry.size()) return line;
    uint64_t value = 0;
    for (size_t i = eq + 1; i < entry.size(); ++i) {
        char c = entry[i];
        if (c < '0' || c > '9') return line;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return line;
    }
    std::string key;
    for (size_t i = 0; i < eq; ++i) {
        if (line.text[i] == '%') {
            int hi = i + 2 < eq ? hexDigit(line.text[i + 1]) : -1;
            int lo = hi >= 0 ? hexDigit(line.text[i + 2]) : -1;
            if (lo < 0) return line;
            key += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            key += line.text[i];
        }
    }
    line.key = std::move(key);
    line.value = static_cast<uint32_t>(value);
    return line;
}

std::vector<Line> readLines(const std::string& path) {
    std::vector<Line> lines;
    auto bytes = readFile(path, uint64_t{16} << 20);  // a settings file is a few lines
    if (!bytes) return lines;
    std::string text(bytes->begin(), bytes->end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string one = text.substr(start, end - start);
        if (!one.empty()) lines.push_back(parseLine(std::move(one)));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::optional<uint32_t> readSetting(std::string_view key) {
    std::lock_guard lock(gSettingsMutex);
    // Registry keys are case-blind, so the store is too.
    for (const Line& line : readLines(settingsPath()))
        if (!line.key.empty() && detail::sjisEqualNoCase(line.key, key)) return line.value;
    return std::nullopt;
}

bool writeSetting(std::string_view key, uint32_t value) {
    if (key.empty()) return false;
    std::lock_guard lock(gSettingsMutex);
    std::string path = settingsPath();
    detail::makeDirectories(detail::parentOf(path), 0700);
    // Another process (a second game) may update the store at the same time: the read, change
    // and replace happen under a lock on a file beside it, so neither loses the other's value.
    // Without the lock the write could undo another's, so it is not made: the caller learns
    // that the value was not stored.
    int lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) return false;
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lockFd};
    int locked;
    while ((locked = flock(lockFd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) return false;
    std::vector<Line> lines = readLines(path);
    std::string entry = escapeKey(key) + "=" + std::to_string(value);
    bool replaced = false;
    for (Line& line : lines) {
        if (line.key.empty() || !detail::sjisEqualNoCase(line.key, key)) continue;
        line.text = replaced ? std::string() : entry;
        replaced = true;
    }
    if (!replaced) lines.push_back({entry, std::string(key), value});
    std::string text;
    for (const Line& line : lines)
        if (!line.text.empty()) text += line.text + "\n";
    return writeFileAtomic(path, text.data(), text.size());
}

void setSettingsFile(const std::string& hostPath) {
    std::lock_guard lock(gSettingsMutex);
    gSettingsFile = hostPath;
}

}  // namespace tov::platform
