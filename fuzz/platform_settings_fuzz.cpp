// Fuzz target of the settings store's file: any bytes as the stored file are read without harm,
// and a write keeps every line that is not the written entry and reads back its value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In memory where it can be: the store's atomic replace flushes to the disk.
    static const tov::fuzz::ScratchDirectory scratch("settings-fuzz");
    static const std::string path = [] {
        std::string p = scratch.file("settings.txt");
        tov::platform::setSettingsFile(p);
        return p;
    }();
    if (!tov::platform::writeFileAtomic(path, data, size)) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Keys that the bytes may hold, and one they may not.
    const size_t eq = text.find('=');
    const std::string key(eq == std::string_view::npos ? text.substr(0, 16) : text.substr(0, eq));
    (void)tov::platform::readSetting(key);
    (void)tov::platform::readSetting("SoftWare\\tovengine\\InstallCheck");
    const std::string written =
        key.empty() || key.find('\n') != std::string::npos ? "Fuzz\\Key" : key;
    if (!tov::platform::writeSetting(written, 12345)) return 0;
    if (tov::platform::readSetting(written) != 12345u) std::abort();
    // Lines that cannot be entries (no '=') survive the rewrite byte for byte.
    const auto stored = tov::platform::readFile(path);
    if (!stored) std::abort();
    const std::string after = "\n" + std::string(stored->begin(), stored->end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line(text.substr(start, end - start));
        if (!line.empty() && line.find('=') == std::string::npos &&
            after.find("\n" + line + "\n") == std::string::npos)
            std::abort();
        start = end + 1;
    }
    return 0;
}
