// A game directory for the plug-in host's tests, with the test modules the build makes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tov::test {

// While alive: host() is reset and its base directory is a fresh temporary directory (removed
// with everything in it at the end); with a backend, host().backend is a headless one with an
// open 64 x 48 window. The destructor resets host() again.
struct PluginFixture {
    explicit PluginFixture(bool withBackend = true);
    ~PluginFixture();
    PluginFixture(const PluginFixture&) = delete;
    PluginFixture& operator=(const PluginFixture&) = delete;

    // Copies the module file built (a path) into the game's "DLL" directory as asName.
    void installModule(const std::string& built, const std::string& asName) const;
    // Writes bytes to a file below the game directory ('/' separated), creating directories.
    void write(const std::string& relativePath, std::string_view bytes) const;

    std::string dir;
    std::unique_ptr<platform::Backend> backend;
};

}  // namespace tov::test
