// A scratch directory for platform tests.
#include "support/platform_temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tov::test {

namespace fs = std::filesystem;

// Creates a randomly named directory under the system's temporary path, fills and reads files
// there, and deletes the tree on destruction. The constructor sets path_ only after it has created
// the directory itself, and the destructor relies on that to know whether there is anything to
// remove.
PlatformTempDir::PlatformTempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("tov-test-" + std::to_string(random()));
        std::error_code error;
        // False for a name that already exists as well as for an error; either way the next
        // attempt draws a new number.
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.string();
            return;
        }
    }
    ADD_FAILURE() << "cannot create a scratch directory";
}

PlatformTempDir::~PlatformTempDir() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
}

std::string PlatformTempDir::write(std::string_view relative, std::string_view content) const {
    fs::path file = fs::path(path_) / std::string(relative);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file.string();
}

std::string PlatformTempDir::makeDir(std::string_view relative) const {
    fs::path dir = fs::path(path_) / std::string(relative);
    fs::create_directories(dir);
    return dir.string();
}

std::string PlatformTempDir::read(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    // An existing empty file gives an empty string, which tests can tell from this marker.
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tov::test
