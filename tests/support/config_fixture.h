// Test fixture for the configuration suite: temporary game directory, recorded message boxes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tov::test {

// Shift-JIS bytes of a UTF-8 test text.
std::string sj(std::string_view utf8);

// While alive: host() is reset, its base directory is a fresh temporary directory, its backend
// a headless one (desktop 1920 x 1080) and the settings store a file of its own.
struct ConfigFixture {
    ConfigFixture();
    ~ConfigFixture();
    ConfigFixture(const ConfigFixture&) = delete;
    ConfigFixture& operator=(const ConfigFixture&) = delete;

    // Writes bytes to a file below the game directory ('/' separated), creating directories.
    void write(const std::string& relativePath, std::string_view bytes) const;
    // Reads a file below the game directory; empty when missing.
    std::string read(const std::string& relativePath) const;
    bool exists(const std::string& relativePath) const;
    void remove(const std::string& relativePath) const;
    // The message boxes shown so far, "caption\ntext" in UTF-8.
    std::vector<std::string> messages() const;

    std::string dir;           // the game directory (host path)
    std::string settingsFile;  // the settings store's file
    std::unique_ptr<platform::Backend> backend;
};

}  // namespace tov::test
