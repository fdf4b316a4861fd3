// The scratch directory of a fuzz target. It lies on a memory file system where there is one:
// the code under test opens, truncates and flushes files for every input, which on a disk costs
// far more than the parsing itself.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tov::fuzz {

// A new directory named after the target and the process, removed again at exit. A run that was
// killed, or that ended on a finding, cannot remove its own; the next run of the same target
// removes those whose process is gone.
struct ScratchDirectory {
    explicit ScratchDirectory(const std::string& name) {
        std::error_code ec;
        const bool memory = std::filesystem::is_directory("/dev/shm", ec) &&
                            access("/dev/shm", W_OK | X_OK) == 0;
        const std::filesystem::path root =
            memory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
        const std::string prefix = "tov-" + name + "-";
        removeAbandoned(root, prefix);
        path = root / (prefix + std::to_string(getpid()));
        std::filesystem::remove_all(path, ec);
        std::filesystem::create_directories(path);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;

private:
    static void removeAbandoned(const std::filesystem::path& root, const std::string& prefix) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string leaf = it->path().filename().string();
            if (leaf.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string digits = leaf.substr(prefix.size());
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const long pid = std::strtol(digits.c_str(), nullptr, 10);
            if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
                std::error_code ignored;
                std::filesystem::remove_all(it->path(), ignored);
            }
        }
    }
};

}  // namespace tov::fuzz
