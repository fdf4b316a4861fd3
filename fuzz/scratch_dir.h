// The scratch directory of a fuzz target. It lies on a memory file system where there is one:
// the code under test opens, truncates and flushes files for every input, which on a disk costs
// far more than the parsing itself.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tov::fuzz {

// A new directory named after the target and the process, removed again at exit.
struct ScratchDirectory {
    explicit ScratchDirectory(const std::string& name) {
        std::error_code ec;
        const bool memory = std::filesystem::is_directory("/dev/shm", ec) &&
                            access("/dev/shm", W_OK | X_OK) == 0;
        const std::filesystem::path root =
            memory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
        path = root / ("tov-" + name + "-" + std::to_string(getpid()));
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
};

}  // namespace tov::fuzz
