// The user's environment: variables, the configuration and runtime directories, instance locks.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix/platform_internal.h"

namespace tov::platform {

std::optional<std::string> environment(const char* name) {
    if (!name) return std::nullopt;
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

namespace {

// XDG directories must be absolute; a relative value is ignored, as the XDG rules say.
std::optional<std::string> absoluteVariable(const char* name) {
    auto value = environment(name);
    if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
    return value;
}

std::string homeDirectory() {
    if (auto home = absoluteVariable("HOME")) return *home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// A directory only we may enter: owned by us, a real directory (no symbolic link), mode 0700.
bool privateDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    return (st.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
}

}  // namespace

std::string userConfigDirectory() {
    std::string base = absoluteVariable("XDG_CONFIG_HOME").value_or(homeDirectory() + "/.config");
    std::string dir = base + "/tov";
    detail::makeDirectories(dir, 0700);
    return dir;
}

std::string userDataDirectory() {
    std::string base =
        absoluteVariable("XDG_DATA_HOME").value_or(homeDirectory() + "/.local/share");
    std::string dir = base + "/tov";
    detail::makeDirectories(dir, 0700);
    return dir;
}

std::string userRuntimeDirectory() {
    if (auto runtime = absoluteVariable("XDG_RUNTIME_DIR"); runtime && isDirectory(*runtime))
        return *runtime;
    std::string dir = "/tmp/tov-" + std::to_string(getuid());
    if (privateDirectory(dir)) return dir;
    // Someone else owns that name: locks then live in the configuration directory.
    return userConfigDirectory();
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(std::string_view name) {
    // Names may hold any byte (Shift-JIS titles): everything but a few safe ASCII characters is
    // written as %XX, which keeps distinct names distinct.
    std::string file;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.') {
            file += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            file += hex;
        }
    }
    // A name too long for the file system is shortened and told apart by a hash of the whole.
    if (file.size() > 160) {
        uint64_t hash = 1469598103934665603ull;
        for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
        file = file.substr(0, 140) + tail;
    }
    std::string path = userRuntimeDirectory() + "/tov-" + file + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::InstanceLock(int fd) : fd_(fd) {}

// The file stays: removing it while another process opens it would let two processes lock two
// different files of the same name.
InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tov::platform
