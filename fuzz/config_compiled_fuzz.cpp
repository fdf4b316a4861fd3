// Fuzz target: the readers of the compiled configuration (versions 1.00, 1.10 and 1.20).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/host.h"
#include "config/compiled_config.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "fuzz_limits.h"

// Applies the input bytes as a compiled configuration over 1920 by 1080 defaults, with the host
// reset and the configuration and tables built anew each time; nothing checks the outcome, so a
// finding is a crash or hang.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tov::fuzz::ScratchDirectory scratch("config-compiled-fuzz");
    static const bool settings = [] {
        tov::platform::setSettingsFile(scratch.file("registry.txt"));
        return true;
    }();
    (void)settings;
    tov::resetHost();
    auto backend = tov::platform::createHeadlessBackend();
    tov::host().backend = backend.get();
    tov::Configuration config;
    config.setDefaults(1920, 1080);
    tov::ScriptTables tables;
    tables.substitutionLimit = tov::fuzz::kSubstitutionLimit;
    tov::applyCompiledConfig(config, tables, data, size);
    // The host holds a raw pointer, so it is cleared before backend goes out of scope.
    tov::host().backend = nullptr;
    return 0;
}
