// Fuzz target: the text configuration "tovcfg.txt" (with includes of itself) read from disk.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "base/host.h"
#include "config/config_file.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "fuzz_limits.h"

namespace {

const std::string& gameDirectory() {
    static const tov::fuzz::ScratchDirectory scratch("config-text-fuzz");
    static const std::string dir = [] {
        tov::platform::setSettingsFile(scratch.file("registry.txt"));
        return scratch.path.string();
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
    tables.substitutionLimit = tov::fuzz::kSubstitutionLimit;
    tov::loadConfiguration(config, tables);
    tov::host().backend = nullptr;
    return 0;
}
