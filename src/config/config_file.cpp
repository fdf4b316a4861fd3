// The text configuration: file and include reading, the key section, and every key's effect.
#include "config/config_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/buffer_pool.h"
#include "base/directories.h"
#include "base/host.h"
#include "base/message.h"
#include "config/compiled_config.h"
#include "config/field_copy.h"
#include "config/preprocess.h"
#include "config/text_scan.h"
#include "platform/platform.h"

namespace tov {

namespace {

// Reads the text configuration and its nested includes, and decides at start whether that text or
// the compiled file is used. For each file, readFile strips comments, collects and substitutes
// defines, follows the "#" directives in order and collects the macros last. Settings land in the
// Configuration, and defines and macros in the ScriptTables, both shared by all files of one
// include chain. The section-seen flag links reading to writing: the first "#Config" section sets
// it, and writeCompiledConfig needs it and clears it.
constexpr char kConfigFileName[] = "tovcfg.txt";
constexpr char kConfigDirectory[] = "Config";

// The value of key in text: a line feed, the key in upper case and "=", up to the first ":",
// ";" or line feed. Copied into a kConfigValueSize buffer; false when the key is absent or its
// value empty.
bool findValue(const char* text, const char* key, char (&value)[kConfigValueSize]) {
    // The line feed in the pattern keeps a key from matching inside a longer one, but also means
    // that a key at the very start of the text is not found. The first occurrence decides, even
    // when its value is empty.
    std::string pattern = "\n";
    pattern += key;
    pattern += '=';
    const char* hit = std::strstr(text, pattern.c_str());
    if (!hit) return false;
    const char* start = hit + pattern.size();
    const size_t length = spanUntil(start, ":;\n");
    if (length == 0) return false;
    // For "WINDOWWIDTH=800;" this copies "800", the span up to the semicolon.
    copyValue(value, sizeof value, start, length);
    return true;
}

bool contains(const char* value, const char* word) {
    return std::strstr(value, word) != nullptr;
}

template <size_t N>
void setText(std::array<char, N>& field, const char* value) {
    copyFieldText(field.data(), field.size(), value);
}

// A position keyword or an integer. near/far are the keywords for 0 and for the far edge.
int32_t position(const char* value, const char* farWord, const char* nearWord, int32_t screen,
                 int32_t size) {
    // On a screen 1920 wide with a 640 wide window, "Left" gives 0, "Middle" 640 and "Right" 1280.
    // Any other text goes to parseInt and is taken as the coordinate itself.
    if (equalsNoCase(value, "Default") || equalsNoCase(value, nearWord)) return 0;
    if (equalsNoCase(value, "Middle")) return (screen - size) / 2;
    if (equalsNoCase(value, farWord)) return screen - size;
    return parseInt(value);
}

uint32_t windowStyle(const char* value) {
    if (equalsNoCase(value, "DEFAULT")) return kStyleKeywordDefault;
    // The starting bit is part of every style built from words. "WS_CAPTION|WS_SYSMENU" gives
    // 0x10000000 | 0xC00000 | 0x80000 = 0x10C80000. These words are matched with their case,
    // unlike "DEFAULT".
    uint32_t style = 0x10000000;
    if (contains(value, "WS_POPUP")) style |= 0x80000000;
    if (contains(value, "WS_CAPTION")) style |= 0xC00000;
    if (contains(value, "WS_BORDER")) style |= 0x800000;
    if (contains(value, "WS_MINIMIZEBOX")) style |= 0x20000;
    // A substring test: "WS_MINIMIZEBOX" also sets the bits of "WS_MINIMIZE". Games name the
    // system menu with "WS_MINIMIZE", so it keeps that bit; "WS_SYSMENU" selects it too.
    if (contains(value, "WS_MINIMIZE")) style |= 0x20000000 | 0x80000;
    if (contains(value, "WS_SYSMENU")) style |= 0x80000;
    return style;
}

void showIncludeMessage(const std::string& utf8Format, const char* name) {
    // Only the format is converted from UTF-8. The name is inserted afterwards, so it reaches the
    // message with its bytes as the configuration gave them.
    const std::string format = platform::utf8ToSjis(utf8Format);
    char message[kFormatTextSize];
    showMessage(formatText(message, format.c_str(), name), "Include Error", kMessageOk);
}

}  // namespace

void copyValue(char* buffer, size_t size, const char* value, size_t length) {
    if (size == 0) return;
    // The length test keeps a lone quote from counting as both the opening and the closing one. A
    // quote without its partner stays in the value; "abc" in quotes is copied from its second
    // character with length 3.
    if (length >= 2 && value[0] == '"' && value[length - 1] == '"') {
        copyField(buffer, size, value + 1, length - 2);
    } else {
        copyField(buffer, size, value, length);
    }
}

void applyConfigKeys(Configuration& config, const char* text) {
    // Comes first so that a null text still leaves the defaults in place. After that, a key that
    // is absent or empty leaves its field as it is.
    config.resetTextDefaults();
    if (!text) return;
    char value[kConfigValueSize];
    if (findValue(text, "SCRIPTTITLE", value)) setText(config.scriptTitle, value);
    if (findValue(text, "REGISTRYKEY", value)) setText(config.registryKey, value);
    if (findValue(text, "USEMOUSEMODE", value)) {
        config.mouseMode = equalsNoCase(value, "DirectInput") ? 2 : 0;
    }
    if (findValue(text, "USEKEYBORDMODE", value)) {
        config.keyboardMode = equalsNoCase(value, "DirectInput") ? 0x200 : 0;
    }
    if (findValue(text, "USEJOYSTICKMODE", value)) {
        config.joystickMode = equalsNoCase(value, "DirectInput") ? 0x20000 : 0;
    }
    if (findValue(text, "USESOUNDMODE", value)) setText(config.soundSystemName, value);
    if (findValue(text, "USEMUSICMODE", value)) {
        // The tests are independent, so the last match wins: a value naming both "DirectSound" and
        // "MIDI" ends as 16. A value with none of the words changes nothing.
        if (contains(value, "DirectSound")) config.musicMode = 2;
        if (contains(value, "CDDA")) config.musicMode = 8;
        if (contains(value, "MIDI")) config.musicMode = 16;
    }
    if (findValue(text, "USEDRAWMODE", value)) setText(config.drawSystemName, value);
    if (findValue(text, "GAMEFLAME", value)) {
        const int32_t fps = parseInt(value);
        // The rate goes to the host's frame timer at once and is not kept in config. Zero, a
        // negative number or text that parses to 0 falls back to 60.
        host().frameTimer.setFrameRate(fps > 0 ? fps : 60);
    }
    // A negative or huge size is as unusable as 0 and gets the same default.
    if (findValue(text, "WINDOWWIDTH", value)) {
        config.window.clientWidth = Configuration::usableSize(parseInt(value), 640);
    }
    if (findValue(text, "WINDOWHEIGHT", value)) {
        config.window.clientHeight = Configuration::usableSize(parseInt(value), 480);
    }
    // Must follow WINDOWWIDTH, since "Right" and "Middle" are worked out from the client width
    // settled above. WINDOWPOSY depends on WINDOWHEIGHT in the same way.
    if (findValue(text, "WINDOWPOSX", value)) {
        config.window.x =
            position(value, "Right", "Left", config.screenWidth, config.window.clientWidth);
    }
    if (findValue(text, "WINDOWPOSY", value)) {
        config.window.y =
            position(value, "Bottom", "Top", config.screenHeight, config.window.clientHeight);
    }
    if (findValue(text, "WINSTYLE", value)) config.window.style = windowStyle(value);
    if (findValue(text, "FULLSTYLE", value)) {
        config.window.fullScreenStyle =
            equalsNoCase(value, "DEFAULT")
                ? kStyleKeywordDefault
                : 0x10000000u | (contains(value, "WS_POPUP") ? 0x80000000u : 0u);
    }
    // The mere presence of a non-empty value turns the menu on; what the value says is not looked
    // at.
    if (findValue(text, "WINDOWMENU", value)) config.window.menu = true;
    if (findValue(text, "DRAWFLAG", value)) {
        // Collected from zero and then assigned, so this key replaces the earlier draw flags.
        // CONFIGFLAG and MENUFLAG below add bits to configFlags instead, which also holds the
        // section-seen flag.
        uint32_t flags = 0;
        if (contains(value, "WINDOW")) flags |= kDrawFlagWindow;
        if (contains(value, "FULLSCREEN")) flags |= kDrawFlagFullScreen;
        if (contains(value, "VIDEOMEMORY")) flags |= kDrawFlagVideoMemory;
        if (contains(value, "FLIP")) flags |= kDrawFlagFlip;
        if (contains(value, "SYSTEMCURSOL")) flags |= kDrawFlagSystemCursor;
        config.drawFlags = flags;
    }
    if (findValue(text, "CONFIGFLAG", value)) {
        if (contains(value, "OTHERRUN")) config.otherRun = 1;
        if (contains(value, "INITRUN")) config.configFlags |= kConfigFlagInitRun;
        if (contains(value, "UNACTIVERUN")) config.configFlags |= kConfigFlagUnactiveRun;
    }
    if (findValue(text, "MENUFLAG", value)) {
        if (contains(value, "SETNAME")) config.configFlags |= kConfigFlagSetName;
        if (contains(value, "SETAUTO")) config.configFlags |= kConfigFlagSetAuto;
        // The two skip words work in reverse: leaving one out sets its "No" flag.
        // "SETNAME,READEDSKIP" thus sets kConfigFlagSetName and kConfigFlagNoVoiceSkip. Without a
        // MENUFLAG key neither "No" flag is set here.
        if (!contains(value, "READEDSKIP")) config.configFlags |= kConfigFlagNoReadSkip;
        if (!contains(value, "VOICESKIP")) config.configFlags |= kConfigFlagNoVoiceSkip;
    }
    if (findValue(text, "DEFAULT_SYSTEMCURSOL", value)) {
        const int word = keywordValue(value);
        config.defaultSystemCursor = (word == 5 || word == 3) ? 1 : 0;  // YES, TRUE
    }
    if (findValue(text, "DEFAULT_WINDOWMODE", value)) {
        config.screenMode = equalsNoCase(value, "FULLSCREEN") ? 2 : 1;
    }
    if (findValue(text, "DEFAULT_USEBITCOUNT", value)) {
        const int32_t bits = equalsNoCase(value, "DEFAULT") ? 24 : parseInt(value);
        // Only these four depths are accepted; 15, for example, becomes 24. The record reader of
        // the compiled file applies the same rule.
        config.bitCount = (bits == 8 || bits == 16 || bits == 24 || bits == 32) ? bits : 24;
    }
    if (findValue(text, "STARTSCRIPT", value)) setText(config.startScript, value);
    if (findValue(text, "SAVEFILEKEY", value)) {
        std::memcpy(config.saveFileKey.data(), value, kConfigSaveKeySize);
    }
    if (findValue(text, "DATADIRECTORY", value)) setText(config.dataDirectory, value);
    if (findValue(text, "MAXPICTUREPIXELS", value))
        config.maxPicturePixels = static_cast<uint32_t>(std::max(parseInt(value), 0));
    if (findValue(text, "MAXIMAGEMEMORY", value))
        config.maxImageMemoryMiB = static_cast<uint32_t>(std::max(parseInt(value), 0));
}

namespace {

// The files being read, outermost first, and how many more files one configuration may read.
struct IncludeChain {
    std::vector<std::string> open;  // host paths
    int filesLeft = kMaxIncludeFiles;
    bool budgetReported = false;
};

int readFile(Configuration& config, ScriptTables& tables, const char* path, IncludeChain& chain);

// Refuses a file that would recurse for ever or read without end; 1 when path may be read.
int mayRead(const char* path, IncludeChain& chain, std::string* hostPath) {
    const platform::Resolved resolved = resolveInCurrent(path, true);
    // A path that does not resolve leaves hostPath empty. It then matches no open file below, and
    // the failure is left for the read itself to report.
    if (resolved.error == platform::PathError::None) *hostPath = resolved.path;
    for (const std::string& open : chain.open) {
        if (!hostPath->empty() && open == *hostPath) {
            showIncludeMessage(
                "Includeファイル[%s]が自分自身を読み込むため読み込みを中止しました。", path);
            return 0;
        }
    }
    // The chain includes the outermost file, so up to kMaxIncludeDepth levels of includes may be
    // open beneath it before the next one is refused.
    if (static_cast<int>(chain.open.size()) > kMaxIncludeDepth) {
        showIncludeMessage("Includeファイル[%s]の入れ子が深すぎるため読み込みを中止しました。",
                           path);
        return 0;
    }
    if (chain.filesLeft <= 0) {
        // The message appears once for the whole chain. The flag also silences readFile's own
        // failure message, which would otherwise follow for every include still to come.
        if (!chain.budgetReported) {
            showIncludeMessage("Includeファイルが多すぎるため[%s]から読み込みを中止しました。",
                               path);
        }
        chain.budgetReported = true;
        return 0;
    }
    // Spent only when all checks have passed, so refused files cost nothing. A file that passes
    // but then cannot be read still counts.
    --chain.filesLeft;
    return 1;
}

int readFile(Configuration& config, ScriptTables& tables, const char* path, IncludeChain& chain) {
    std::string hostPath;
    // The outermost file has no chain to check against and does not use up the include budget.
    if (!chain.open.empty() && !mayRead(path, chain, &hostPath)) return 0;
    PoolBuffer* buffer = nullptr;
    if (!readWholeFile(path, &buffer, 0)) return 0;
    TextBuffer text(reinterpret_cast<const char*>(buffer->data), buffer->length);
    // Released before the directives are followed, so nested includes do not each hold a pool
    // buffer while the inner files are read.
    filePool().releaseEntry(buffer);
    // mayRead was skipped for the outermost file, so its host path is resolved here. Without it,
    // an include leading back to that file would not be recognised.
    if (chain.open.empty()) hostPath = resolveInCurrent(path, true).path;
    // From here on, every way out must reach the pop_back at the end. That is why errors set
    // result and leave the loop instead of returning.
    chain.open.push_back(hostPath);
    text.resize(stripComments(text.data()));
    config.textConfigLoaded = 1;
    int result = 1;
    // Defines are collected before they are substituted, so a file can use its own defines in its
    // "#Config" section and include names.
    if (!CollectDefines(tables, text.data()) || !SubstituteDefines(tables, text)) result = 0;

    size_t pos = 0;
    while (result && pos < text.size()) {
        const char* base = text.c_str();
        const char* hash = findChar(base + pos, '#');
        if (!hash) break;
        const char* after = hash + 1;
        // The flag lives in config, so only the first section met in the whole include chain is
        // applied. A later "#Config" falls through to the last branch and is merely stepped over.
        if (!(config.configFlags & kConfigFlagSectionSeen) && startsWithNoCase(after, "Config")) {
            config.configFlags |= kConfigFlagSectionSeen;
            const char* section = after + 6;
            const char* end = findDirective(section, "#ConfigEnd");
            // 10 is the length of "#ConfigEnd", so the saved configText includes the end mark and
            // scanning resumes behind it. Without an end mark the section runs to the end of the
            // text.
            const char* stop = end ? end + 10 : base + text.size();
            config.configText.assign(section, static_cast<size_t>(stop - section));
            applyConfigKeys(config, section);
            pos = static_cast<size_t>(stop - base);
        } else if (startsWithNoCase(after, "Include")) {
            std::unique_ptr<char[]> name;
            const char* end = extractBracketed(after + 7, name);
            if (!end) {
                static const std::string noName =
                    platform::utf8ToSjis("Includeに引数[ファイル名]がありません。");
                showMessage(noName.c_str(), "Include Error", kMessageOk);
                // An include without a name fails this file, whereas an include that cannot be
                // read only shows a message and lets the scan continue.
                result = 0;
                break;
            }
            pos = static_cast<size_t>(end - base);
            if (!readFile(config, tables, name.get(), chain) && !chain.budgetReported) {
                showIncludeMessage("Includeファイル[%s]の読み込みに失敗しました", name.get());
            }
        } else {
            // Moves just past the "#", so a directive that is not handled here cannot hold the
            // loop in place.
            pos = static_cast<size_t>(after - base);
        }
    }
    if (result) {
        // A second pass is needed because the included files may have added defines that this
        // file's text uses. Macros are collected after it, so their bodies carry the substituted
        // text, and those of included files are registered before this file's own.
        if (SubstituteDefines(tables, text)) {
            CollectMacros(tables, text.data());
        } else {
            result = 0;
        }
    }
    chain.open.pop_back();
    return result;
}

}  // namespace

int readConfigFile(Configuration& config, ScriptTables& tables, const char* path) {
    // A new chain for each call gives each outermost file its own include budget. When 0 comes
    // back, config and tables may already hold what was read before the failure.
    IncludeChain chain;
    return readFile(config, tables, path, chain);
}

std::string textConfigPath() {
    const std::string& base = host().baseDirectory;
    // Looks in "Config" first and then in the base directory, the order in which loadConfiguration
    // reads, so the time compared there belongs to the file it would pick.
    platform::Resolved found = platform::resolveGamePath(base, kConfigDirectory, kConfigFileName);
    if (found.error != platform::PathError::None)
        found = platform::resolveGamePath(base, "", kConfigFileName);
    return found.error == platform::PathError::None ? found.path : std::string();
}

int loadConfiguration(Configuration& config, ScriptTables& tables, bool rebuildCompiled) {
    restoreBaseDirectory();
    // The compiled file wins whenever it can be applied. The text is read only when that fails or
    // when a rebuild is asked for.
    if (!rebuildCompiled && loadCompiledConfig(config, tables)) {
        // An author who edits the text after the compiled file was written would otherwise see
        // nothing change and not know why.
        const std::string text = textConfigPath();
        const std::optional<uint64_t> textTime =
            text.empty() ? std::nullopt : platform::fileWriteTime(text);
        const std::optional<uint64_t> compiledTime = platform::fileWriteTime(
            platform::resolveGamePath(host().baseDirectory, "", kCompiledConfigName).path);
        // If either time is unknown there is no notice. Even with one, the compiled settings
        // already applied stay in use.
        if (textTime && compiledTime && *textTime > *compiledTime)
            authorNotice(std::string(kConfigFileName) + " is newer than " + kCompiledConfigName +
                         ", which is used as it is; run tov --rebuild-config to compile the text "
                         "again");
        return 1;
    }
    bool read = false;
    if (selectSubdirectory(kConfigDirectory, 0)) {
        read = readConfigFile(config, tables, kConfigFileName) != 0;
        // Undone even after a failed read, so that the second attempt below looks in the base
        // directory.
        restoreBaseDirectory();
    }
    if (!read && !readConfigFile(config, tables, kConfigFileName)) return 0;
    restoreBaseDirectory();
    // The result is ignored: a compiled file that cannot be written does not stop the start, as
    // the settings are already in config.
    writeCompiledConfig(config, tables);
    // Needs the registryKey read from the text. On the compiled path applyCompiledConfig has made
    // this call itself.
    applyRegistrySettings(config);
    // The title follows the script title on every start, not only after the compiled file.
    if (config.scriptTitle[0]) config.window.title = config.scriptTitle;
    return 1;
}

}  // namespace tov
