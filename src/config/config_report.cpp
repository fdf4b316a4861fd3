// The effective configuration of a game as JSON, for "tov --config".
#include "config/config_report.h"

#include <nlohmann/json.hpp>

#include <memory>

#include "base/host.h"
#include "config/config_file.h"
#include "platform/platform.h"

namespace tov {

namespace {

// Only the pointer is passed on, without N, so the text ends at its zero byte; a field with no
// zero in it would be read past its end.
template <size_t N>
std::string utf8(const std::array<char, N>& field) {
    return platform::sjisToUtf8(field.data());
}

std::string hex(const std::array<uint8_t, kConfigSaveKeySize>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        // The high half goes first, so byte 0x4F becomes "4f"; two digits per byte keep leading
        // zeros.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace

std::string configurationJson(const Configuration& config, const ScriptTables& tables,
                              float frameMs) {
    // ordered_json keeps keys in the order they are first assigned, so the order of these
    // statements is the order of the printed keys.
    nlohmann::ordered_json out;
    out["scriptTitle"] = utf8(config.scriptTitle);
    out["registryKey"] = utf8(config.registryKey);
    out["mouseMode"] = config.mouseMode;
    out["keyboardMode"] = config.keyboardMode;
    out["joystickMode"] = config.joystickMode;
    out["soundSystemName"] = utf8(config.soundSystemName);
    out["musicMode"] = config.musicMode;
    out["drawSystemName"] = utf8(config.drawSystemName);
    out["frameMs"] = static_cast<double>(frameMs);
    out["clientWidth"] = config.window.clientWidth;
    out["clientHeight"] = config.window.clientHeight;
    out["windowX"] = config.window.x;
    out["windowY"] = config.window.y;
    out["windowStyle"] = config.window.style;
    out["fullScreenStyle"] = config.window.fullScreenStyle;
    out["menu"] = config.window.menu;
    out["drawFlags"] = config.drawFlags;
    out["configFlags"] = config.configFlags;
    out["otherRun"] = config.otherRun;
    out["defaultSystemCursor"] = config.defaultSystemCursor;
    out["screenMode"] = config.screenMode;
    out["bitCount"] = config.bitCount;
    out["startScript"] = utf8(config.startScript);
    out["saveFileKey"] = hex(config.saveFileKey);
    out["dataDirectory"] = utf8(config.dataDirectory);
    // Started as an object so that an empty table prints as {} and not as null.
    nlohmann::ordered_json defines = nlohmann::ordered_json::object();
    for (uint32_t i = 0; i < tables.defines.count(); ++i) {
        const DefineEntry* entry = tables.defines.at(i);
        // A name met twice keeps its first position but takes the later value.
        defines[platform::sjisToUtf8(entry->name)] = platform::sjisToUtf8(entry->value);
    }
    out["defines"] = std::move(defines);
    nlohmann::ordered_json macros = nlohmann::ordered_json::object();
    for (uint32_t i = 0; i < tables.macros.count(); ++i) {
        const MacroRecord* macro = tables.macros.at(i);
        macros[platform::sjisToUtf8(macro->name)] = platform::sjisToUtf8(macro->body);
    }
    out["macros"] = std::move(macros);
    // Indents by two spaces and leaves non-ASCII characters unescaped; the replace handler puts
    // U+FFFD where a string is not valid UTF-8, where the default handler would throw.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int runConfigReport(const ConfigReportOptions& options, std::string* json, std::string* error) {
    // Comes first because the backend, base directory and frame timer set below live in the host,
    // and a later reset would discard them.
    resetHost();
    if (!platform::isDirectory(options.gameDirectory)) {
        *error = "not a directory: " + options.gameDirectory;
        return 2;
    }
    platform::HeadlessOptions headless;
    headless.desktopWidth = options.desktopWidth;
    headless.desktopHeight = options.desktopHeight;
    std::unique_ptr<platform::Backend> backend = platform::createHeadlessBackend(headless);
    host().backend = backend.get();
    host().baseDirectory = options.gameDirectory;
    int width = 0;
    int height = 0;
    backend->desktopSize(&width, &height);
    Configuration config;
    // loadConfiguration expects these defaults in config, and the desktop size must be read first
    // because the window is centred on it.
    config.setDefaults(width, height);
    ScriptTables tables;
    const int loaded = loadConfiguration(config, tables);
    // The host holds a plain pointer while the backend is owned here and destroyed on return, so
    // the pointer is cleared before either exit below can leave it dangling.
    host().backend = nullptr;
    if (!loaded) {
        *error = "no configuration could be read in " + options.gameDirectory;
        return 2;
    }
    *json = configurationJson(config, tables, host().frameTimer.frameMs);
    return 0;
}

}  // namespace tov
