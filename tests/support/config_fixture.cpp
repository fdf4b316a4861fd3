// Test fixture for the configuration suite: temporary game directory, headless backend, settings.
#include "support/config_fixture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/host.h"

namespace tov::test {

namespace fs = std::filesystem;

// Gives a configuration test its own directory tree and points the process-wide host state at it
// while the fixture lives. The constructor builds the tree, resets the host, then installs the
// paths, backend and settings file. The file helpers resolve their paths against the game
// directory, and the destructor detaches the backend and deletes the tree. Since host() is shared,
// fixtures must not overlap in time.
std::string sj(std::string_view utf8) {
    return platform::utf8ToSjis(utf8);
}

ConfigFixture::ConfigFixture() {
    static std::atomic<int> serial{0};
    std::random_device random;
    const fs::path root = fs::temp_directory_path() / ("tov-config-" + std::to_string(random()) +
                                                       "-" + std::to_string(serial.fetch_add(1)));
    fs::create_directories(root / "game");
    dir = (root / "game").string();
    settingsFile = (root / "registry.txt").string();
    // The reset has to come before the assignments below, or it would undo them.
    resetHost();
    host().baseDirectory = dir;
    host().currentDirectory.clear();
    backend = platform::createHeadlessBackend();
    host().backend = backend.get();
    platform::setSettingsFile(settingsFile);
}

ConfigFixture::~ConfigFixture() {
    // host() holds a raw pointer and the backend member dies after this body, so the pointer is
    // cleared first.
    host().backend = nullptr;
    std::error_code ignored;
    // The parent of the game directory also holds registry.txt. The error code overload keeps a
    // failed removal from throwing out of the destructor.
    fs::remove_all(fs::path(dir).parent_path(), ignored);
}

void ConfigFixture::write(const std::string& relativePath, std::string_view bytes) const {
    const fs::path path = fs::path(dir) / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ConfigFixture::read(const std::string& relativePath) const {
    std::ifstream in(fs::path(dir) / relativePath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool ConfigFixture::exists(const std::string& relativePath) const {
    return fs::exists(fs::path(dir) / relativePath);
}

void ConfigFixture::remove(const std::string& relativePath) const {
    fs::remove(fs::path(dir) / relativePath);
}

std::vector<std::string> ConfigFixture::messages() const {
    return platform::shownMessages(*backend);
}

}  // namespace tov::test
