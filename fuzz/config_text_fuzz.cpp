// Fuzz target: the text configuration "tovcfg.txt" (with includes of itself) read from disk.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "base/host.h"
#include "config/config_file.h"
#include "platform/platform.h"

namespace {

const std::string& gameDirectory() {
    static const std::string dir = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("tov-config-text-fuzz-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
        tov::platform::setSettingsFile((path / "registry.txt").string());
        return path.string();
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = gameDirectory();
    {
        std::ofstream out(dir + "/tovcfg.txt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The text file must be read each time, so no compiled file may stay behind.
    std::filesystem::remove(dir + "/tovcfg.ecf");
    tov::resetHost();
    tov::host().baseDirectory = dir;
    auto backend = tov::platform::createHeadlessBackend();
    tov::host().backend = backend.get();
    tov::Configuration config;
    config.setDefaults(1920, 1080);
    tov::ScriptTables tables;
    tov::loadConfiguration(config, tables);
    tov::host().backend = nullptr;
    return 0;
}
