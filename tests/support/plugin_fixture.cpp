// A game directory for the plug-in host's tests, with the test modules the build makes.
#include "support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "base/host.h"

namespace tov::test {

namespace fs = std::filesystem;

// Gives a test its own game directory and points the global host at it, optionally with a headless
// backend and an open window. The host is reset before the directory and backend are set, so that
// the reset cannot wipe them. installModule and write then fill the directory that host code sees
// as its base.
PluginFixture::PluginFixture(bool withBackend) {
    static std::atomic<int> serial{0};
    const fs::path path =
        fs::temp_directory_path() /
        ("tov_plugin_" + std::to_string(platform::nowMs()) + "_" + std::to_string(serial++) + "_" +
         std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(path);
    dir = path.string();
    resetHost();
    host().baseDirectory = dir;
    if (withBackend) {
        backend = platform::createHeadlessBackend();
        platform::WindowSetup setup;
        setup.clientWidth = 64;
        setup.clientHeight = 48;
        backend->openWindow(setup);
        host().backend = backend.get();
    }
}

PluginFixture::~PluginFixture() {
    // The backend member is destroyed only after this body, so the host is reset while its backend
    // pointer is still valid.
    resetHost();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

void PluginFixture::installModule(const std::string& built, const std::string& asName) const {
    // A failed assertion leaves only this method; the test itself goes on.
    ASSERT_TRUE(fs::exists(built)) << built << " is missing: build the target tov_test_modules";
    fs::create_directories(fs::path(dir) / "DLL");
    fs::copy_file(built, fs::path(dir) / "DLL" / asName, fs::copy_options::overwrite_existing);
}

void PluginFixture::write(const std::string& relativePath, std::string_view bytes) const {
    const fs::path path = fs::path(dir) / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tov::test
