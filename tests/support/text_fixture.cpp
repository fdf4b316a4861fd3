// Test fixture for the base and text scanning suites.
#include "support/text_fixture.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/host.h"

namespace tov::test {

namespace fs = std::filesystem;

// Points the global host at a fresh temporary directory and offers file helpers relative to it,
// with an optional headless backend that is given prepared answers and asked for the messages
// shown. The constructor resets the host before installing the directory and backend; the
// destructor resets it again before deleting the tree. Text conversion to Shift-JIS is passed on
// to the platform layer.
std::string toSjis(std::string_view utf8) {
    return platform::utf8ToSjis(utf8);
}

TextFixture::TextFixture(bool withBackend, std::vector<platform::Answer> answers) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path path;
    std::error_code ec;
    do {
        std::ostringstream name;
        name << "tov-text-" << std::hex << random();
        path = fs::temp_directory_path() / name.str();
    } while (!fs::create_directory(path, ec) && !ec);
    dir = path.string();
    resetHost();
    host().baseDirectory = dir;
    if (withBackend) {
        platform::HeadlessOptions options;
        // The answers must be in the options before the backend is created; without a backend they
        // are dropped.
        options.answers = std::move(answers);
        backend = platform::createHeadlessBackend(options);
        host().backend = backend.get();
    }
}

TextFixture::~TextFixture() {
    // Runs before the members are destroyed, while the backend the host points to still exists.
    resetHost();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void TextFixture::write(const std::string& relativePath, std::string_view bytes) const {
    fs::path path = fs::path(dir) / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TextFixture::read(const std::string& relativePath) const {
    std::ifstream in(fs::path(dir) / relativePath, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void TextFixture::makeDir(const std::string& relativePath) const {
    fs::create_directories(fs::path(dir) / relativePath);
}

bool TextFixture::isDir(const std::string& relativePath) const {
    return fs::is_directory(fs::path(dir) / relativePath);
}

// True for directories as well as files; isDir tells them apart.
bool TextFixture::exists(const std::string& relativePath) const {
    return fs::exists(fs::path(dir) / relativePath);
}

std::vector<std::string> TextFixture::messages() const {
    return backend ? platform::shownMessages(*backend) : std::vector<std::string>{};
}

}  // namespace tov::test
