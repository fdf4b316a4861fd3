// Test fixture for the base and text scanning suites: a temporary game directory as the base,
// an optional headless backend that records message boxes, and Shift-JIS test texts.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tov::test {

// Shift-JIS bytes of a UTF-8 test text.
std::string toSjis(std::string_view utf8);

// While alive: host() is reset, its base directory is a fresh temporary directory (removed at
// the end with everything in it) and, unless asked otherwise, its backend a headless one with
// the given scripted answers. The destructor resets host() again.
struct TextFixture {
    explicit TextFixture(bool withBackend = true, std::vector<platform::Answer> answers = {});
    ~TextFixture();
    TextFixture(const TextFixture&) = delete;
    TextFixture& operator=(const TextFixture&) = delete;

    // Writes bytes to a file below the game directory ('/' separated), creating directories.
    void write(const std::string& relativePath, std::string_view bytes) const;
    // Reads a file below the game directory; "<missing>" when there is none.
    std::string read(const std::string& relativePath) const;
    void makeDir(const std::string& relativePath) const;
    bool isDir(const std::string& relativePath) const;
    bool exists(const std::string& relativePath) const;
    // The message boxes shown so far, "caption\ntext" in UTF-8 (empty without a backend).
    std::vector<std::string> messages() const;

    std::string dir;  // the game directory (host path)
    std::unique_ptr<platform::Backend> backend;
};

}  // namespace tov::test
