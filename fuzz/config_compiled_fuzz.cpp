// Fuzz target: the readers of the compiled configuration (versions 1.00, 1.10 and 1.20).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "base/host.h"
#include "config/compiled_config.h"
#include "platform/platform.h"

// Feeds the input bytes straight to applyCompiledConfig, with a reset host, a new headless
// backend, a default configuration and new tables for each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process; the random directory name keeps parallel fuzzers from sharing a
    // settings file.
    static const bool settings = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("tov-config-compiled-fuzz-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
        tov::platform::setSettingsFile((path / "registry.txt").string());
        return true;
    }();
    (void)settings;
    tov::resetHost();
    auto backend = tov::platform::createHeadlessBackend();
    tov::host().backend = backend.get();
    tov::Configuration config;
    config.setDefaults(1920, 1080);
    tov::ScriptTables tables;
    tov::applyCompiledConfig(config, tables, data, size);
    // The host holds a plain pointer, so it is cleared before backend is destroyed on return.
    tov::host().backend = nullptr;
    return 0;
}
