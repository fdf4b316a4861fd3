// Files and directories on POSIX: the RAII file, listings, whole-file reads and atomic replaces.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/platform_internal.h"

namespace tov::platform {

namespace detail {

// Wraps POSIX descriptors and directory calls so that failures come back as false, nullopt, null
// or a short count. File owns one descriptor from open() to its destructor, and readFile() is
// built on it. writeFileAtomic() works on a raw descriptor instead: it clears out stale
// temporaries, fills a new one and renames it over the target. Calls that create, remove or
// replace entries also report the path to detail::invalidateListingOf(), so a new one that changes
// a directory has to do the same.
std::string parentOf(const std::string& hostPath) {
    size_t end = hostPath.size();
    while (end > 1 && hostPath[end - 1] == '/') --end;
    // The search starts before any trailing slashes: "a/b//" is cut to "a/b" and gives "a". An
    // empty path has no slash to find and gives ".".
    size_t slash = hostPath.rfind('/', end - 1);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hostPath.substr(0, slash);
}

// Works from the top down by recursing into the parent first, with the same mode for each level it
// creates. An existing path succeeds only if it is a directory.
bool makeDirectories(const std::string& hostPath, unsigned mode) {
    if (hostPath.empty()) return false;
    struct stat st {};
    if (stat(hostPath.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = parentOf(hostPath);
    if (parent != hostPath && parent != "." && parent != "/" && !makeDirectories(parent, mode))
        return false;
    // EEXIST is accepted because another thread or process may create the directory after the stat
    // above. The final stat then confirms that it is a directory and not a file.
    if (mkdir(hostPath.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    invalidateListingOf(hostPath);
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace detail

std::unique_ptr<File> File::open(const std::string& hostPath, Mode mode, Kinds kinds) {
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read:
            flags |= O_RDONLY;
            break;
        case Mode::Write:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case Mode::Append:
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            break;
        case Mode::ReadWrite:
            flags |= O_RDWR | O_CREAT;
            break;
    }
    // Without O_NONBLOCK, opening a FIFO waits for the other end for ever; with it the open
    // returns at once and the kind of file is known before anything can wait.
    int fd;
    do {
        // A signal can interrupt the open before it finishes, so EINTR means try again.
        fd = ::open(hostPath.c_str(), flags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st {};
    // A directory opens for reading on POSIX but not as a file on the system games know; pipes,
    // devices and sockets are refused unless the caller asked for streams.
    bool wanted = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) &&
                  (S_ISREG(st.st_mode) || kinds == Kinds::Streams);
    int status = wanted ? fcntl(fd, F_GETFL) : -1;
    // Blocking mode is restored because read() and write() treat EAGAIN like any other error and
    // would stop early on a pipe that is merely not ready.
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (mode != Mode::Read) detail::invalidateListingOf(hostPath);
    return std::unique_ptr<File>(new File(fd));
}

File::File(int fd) : fd_(fd) {}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

// Repeats until the buffer is full, so a short count means end of file or an error; the caller
// cannot tell which.
size_t File::read(void* out, size_t size) {
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < size) {
        // POSIX leaves requests above SSIZE_MAX implementation-defined, so a larger one goes out
        // in pieces.
        ssize_t n = ::read(fd_, bytes + done, std::min<size_t>(size - done, SSIZE_MAX));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t File::write(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd_, bytes + done, std::min<size_t>(size - done, SSIZE_MAX));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool File::seek(uint64_t offset) {
    // A larger offset would turn negative in the cast to the signed off_t.
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// Returns 0 when the descriptor has no position, as with a pipe, which looks the same as the start
// of a file.
uint64_t File::tell() const {
    off_t at = lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

std::optional<uint64_t> File::size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool File::flush() {
    // EINVAL and EROFS mean that this kind of descriptor cannot be synced, so there is nothing to
    // wait for and it counts as success.
    return fsync(fd_) == 0 || errno == EINVAL || errno == EROFS;
}

// True for directories too. stat follows symbolic links, so a link whose target is gone counts as
// absent.
bool fileExists(const std::string& hostPath) {
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0;
}

bool isDirectory(const std::string& hostPath) {
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isReadableDirectory(const std::string& hostPath) {
    // Listing needs read permission, while reaching the entries inside needs search permission,
    // hence both bits.
    return isDirectory(hostPath) && access(hostPath.c_str(), R_OK | X_OK) == 0;
}

bool isWritableDirectory(const std::string& hostPath) {
    return isDirectory(hostPath) && access(hostPath.c_str(), W_OK | X_OK) == 0;
}

// Creates one level only and judges by the end state, so a directory that was already there is a
// success.
bool makeDirectory(const std::string& hostPath) {
    if (mkdir(hostPath.c_str(), 0777) == 0) detail::invalidateListingOf(hostPath);
    return isDirectory(hostPath);
}

bool removeFile(const std::string& hostPath) {
    bool removed = unlink(hostPath.c_str()) == 0;
    if (removed) detail::invalidateListingOf(hostPath);
    return removed;
}

// Returns an empty list both for an empty directory and for one that cannot be opened.
std::vector<DirEntry> listDirectory(const std::string& hostPath) {
    std::vector<DirEntry> entries;
    DIR* dir = opendir(hostPath.c_str());
    if (!dir) return entries;
    int dirFd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool directory = false;
        if (entry->d_type == DT_DIR) {
            // Some file systems do not fill in the type, and a link says nothing of its target.
            // Both are looked up with links followed, so a link to a directory is listed as a
            // directory and a broken link is not.
            directory = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            directory = fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({std::move(name), directory});
    }
    closedir(dir);
    // readdir gives no defined order; sorting by bytes makes the result repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

std::optional<std::vector<uint8_t>> readFile(const std::string& hostPath, uint64_t maxSize,
                                             File::Kinds kinds) {
    auto file = File::open(hostPath, File::Mode::Read, kinds);
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes;
    auto size = file->size();
    // Checked before the resize, so an oversized file is refused without allocating memory for it.
    if (size && *size > maxSize) return std::nullopt;
    if (size && *size > 0) {
        bytes.resize(static_cast<size_t>(*size));
        size_t got = file->read(bytes.data(), bytes.size());
        // The file may have shrunk since its size was taken; drop the tail that was not filled.
        bytes.resize(got);
    }
    // Files that report no size (pipes, /proc) or that grew are read to their end.
    uint8_t chunk[65536];
    while (size_t got = file->read(chunk, sizeof chunk)) {
        if (bytes.size() + got > maxSize) return std::nullopt;
        bytes.insert(bytes.end(), chunk, chunk + got);
        // File::read fills the chunk unless it meets the end or an error, so a short one is the
        // last. A pipe holding 150000 bytes arrives as 65536, 65536 and 18928, then the loop
        // stops.
        if (got < sizeof chunk) break;
    }
    return bytes;
}

namespace {

// Our temporary files are named "<file>.tmp<pid>_<n>". One whose process no longer runs was left
// by a writer that was killed, and nobody will ever rename or remove it.
void removeLeftTemporaries(const std::string& dir, const std::string& base) {
    const std::string prefix = base + ".tmp";
    DIR* listing = opendir(dir.c_str());
    if (!listing) return;
    const pid_t self = getpid();
    bool removed = false;
    while (dirent* entry = readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string_view rest = name.substr(prefix.size());
        size_t underscore = rest.find('_');
        // Both numbers must be present, and at most nine digits are allowed before the underscore
        // so that the value fits a 32-bit pid_t. With base "save.dat", the name
        // "save.dat.tmp1234_7" leaves "1234_7" and gives process 1234.
        if (underscore == 0 || underscore == std::string_view::npos ||
            underscore + 1 == rest.size() || underscore > 9)
            continue;
        auto digits = [](std::string_view text) {
            return std::all_of(text.begin(), text.end(),
                               [](char c) { return c >= '0' && c <= '9'; });
        };
        if (!digits(rest.substr(0, underscore)) || !digits(rest.substr(underscore + 1))) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, underscore))));
        // A running writer (another game, or this process) is still using its file.
        if (pid <= 0 || pid == self || kill(pid, 0) == 0 || errno != ESRCH) continue;
        // The unlink stands first so that it still runs once removed is true.
        removed = unlinkat(dirfd(listing), entry->d_name, 0) == 0 || removed;
    }
    closedir(listing);
    if (removed) detail::invalidateListingOf(dir + "/" + base);
}

}  // namespace

// Readers see either the old content or the complete new one, because the target is touched only
// by the rename. On false the target keeps its old content.
bool writeFileAtomic(const std::string& hostPath, const void* data, size_t size) {
    static std::atomic<uint32_t> counter{0};
    // The temporary file goes beside the target, never anywhere else: a path without a file
    // name would put it in the working directory.
    const size_t slash = hostPath.rfind('/');
    const std::string base = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return false;
    std::string dir = detail::parentOf(hostPath);
    removeLeftTemporaries(dir, base);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // The counter is shared by all threads of the process, so two writers to one target get
        // different names.
        temp = hostPath + ".tmp" + std::to_string(getpid()) + "_" +
               std::to_string(counter.fetch_add(1));
        // O_EXCL refuses a name that is already taken; EEXIST moves on to the next number, and
        // other errors give up at once.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // Keep the mode of the file being replaced, so a replace does not change who may read it.
    struct stat old {};
    if (stat(hostPath.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, std::min<size_t>(size - done, SSIZE_MAX));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    bool ok = done == size && fsync(fd) == 0;
    // close stands first so that the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), hostPath.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk only with the directory.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The replace has already happened, so failing to open or sync the directory does not change
    // the result.
    if (dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
    detail::invalidateListingOf(hostPath);
    return true;
}

// Found once, on the first call, and kept; a later chdir does not show up here.
std::string workingDirectory() {
    static const std::string cwd = [] {
        std::string path(4096, '\0');
        while (!getcwd(path.data(), path.size())) {
            // ERANGE means the buffer is too small, so it doubles from 4096 bytes. The last try is
            // at 2097152 bytes, after which the answer is ".".
            if (errno != ERANGE || path.size() > (1u << 20)) return std::string(".");
            path.resize(path.size() * 2);
        }
        path.resize(std::char_traits<char>::length(path.c_str()));
        return path;
    }();
    return cwd;
}

}  // namespace tov::platform
