// The compiled configuration's writer and its readers of versions 1.00, 1.10 and 1.20.
#include "config/compiled_config.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/buffer_pool.h"
#include "base/byte_order.h"
#include "base/host.h"
#include "base/message.h"
#include "config/config_file.h"
#include "config/field_copy.h"
#include "config/preprocess.h"
#include "config/scramble.h"
#include "config/text_scan.h"
#include "platform/platform.h"

namespace tov {

namespace {

// Packs the configuration text, macros and defines into one scrambled byte string, and turns such
// a string back into a Configuration and ScriptTables. Loading checks the tag, picks the payload
// layout by version, applies the settings and then walks the entry lists with a bounds-checked
// Reader. The scramble key travels inside the file, so it has to be recovered before the text or
// an entry can be read. Writer and readers share the layout constants and the order key, text,
// macros, defines; a change on one side needs the same change on the other.
constexpr size_t kMaskedWords = 11;  // the key block and the text length
constexpr size_t kMaskedBytes = kMaskedWords * 4;
static_assert(kMaskedBytes == kScrambleKeySize + 4);

void appendWord(std::string& out, uint32_t w) {
    uint8_t bytes[4];
    putU32(bytes, w);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// Appends a name (64 bytes, zero-padded) and a length, scrambled, then the bytes, scrambled.
void appendEntry(std::string& out, const ScrambleKey& key, const char* name, const char* bytes,
                 size_t length) {
    // Zeroed first so that the unused part of the 64-byte name field and its padding are the same
    // in every build of the file.
    uint8_t header[kCompiledHeaderSize] = {};
    copyFieldText(reinterpret_cast<char*>(header), 64, name);
    putU32(header + 64, static_cast<uint32_t>(length));
    Scramble(key, header, sizeof header);
    out.append(reinterpret_cast<const char*>(header), sizeof header);
    // Scramble works in place, so the caller's bytes are copied first. Header and body are
    // scrambled by separate calls, and readEntries must undo them in the same two pieces.
    std::string body(bytes, length);
    Scramble(key, reinterpret_cast<uint8_t*>(body.data()), body.size());
    out += body;
}

// Walks a file's bytes without ever reading past their end.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;

    // Relies on pos never exceeding size; the subtraction is unsigned and would wrap to a huge
    // value. Every advance of pos therefore follows a check against left().
    size_t left() const { return size - pos; }
    bool word(uint32_t* out) {
        if (left() < 4) return false;
        *out = getU32(data + pos);
        pos += 4;
        return true;
    }
};

enum class ListResult { Done, Damaged };

// Reads count entries (count < 0: entries up to the end of the data) and hands each to take.
template <class Take>
ListResult readEntries(Reader& in, const ScrambleKey& key, int64_t count, Take take) {
    // The counter is 64 bits wide so that a 32-bit count from the file stays non-negative and
    // cannot be mistaken for the "up to the end" mode.
    for (int64_t i = 0; count < 0 ? in.left() > 0 : i < count; ++i) {
        if (in.left() < kCompiledHeaderSize) return ListResult::Damaged;
        uint8_t header[kCompiledHeaderSize];
        std::memcpy(header, in.data + in.pos, sizeof header);
        Unscramble(key, header, sizeof header);
        const uint32_t length = getU32(header + 64);
        // Subtracting the header size cannot wrap, because the check above ensured that many
        // bytes. With 100 bytes left, a length up to 32 passes and 33 is damage. Entries already
        // handed to take stay registered.
        if (length > in.left() - kCompiledHeaderSize) return ListResult::Damaged;
        char name[64];
        copyField(name, sizeof name, reinterpret_cast<const char*>(header), 64);
        // The body is unscrambled in a copy, since the file's bytes are read-only here.
        std::string body(reinterpret_cast<const char*>(in.data + in.pos + kCompiledHeaderSize),
                         length);
        Unscramble(key, reinterpret_cast<uint8_t*>(body.data()), body.size());
        in.pos += kCompiledHeaderSize + length;
        // Runs after pos has moved on, so an entry with an empty name is skipped without losing
        // the position of the next one.
        if (name[0]) take(name, body);  // an empty name would match every look-up by prefix
    }
    return ListResult::Done;
}

ListResult readMacros(Reader& in, const ScrambleKey& key, ScriptTables& tables, int64_t count) {
    return readEntries(in, key, count, [&](const char* name, const std::string& body) {
        // The body goes in with its full stored length, unlike a define's value, which readDefines
        // cuts at the first zero byte.
        RegisterMacro(tables, name, body.data(), body.size());
    });
}

ListResult readDefines(Reader& in, const ScrambleKey& key, ScriptTables& tables) {
    uint32_t count = 0;
    if (!in.word(&count)) return ListResult::Damaged;
    return readEntries(in, key, count, [&](const char* name, const std::string& value) {
        tables.define(name, value.c_str(), std::strlen(value.c_str()));
    });
}

// The macro list (and for versions after 1.00 the define list) after a payload's fixed part.
void readLists(Reader& in, const ScrambleKey& key, ScriptTables& tables, int version) {
    ListResult result = ListResult::Done;
    // Version 1.00 stores no count word, so its macros run to the end of the file and nothing can
    // follow them. Later versions put a count before each list.
    if (version == 100) {
        result = readMacros(in, key, tables, -1);
    } else {
        uint32_t count = 0;
        result = in.word(&count) ? readMacros(in, key, tables, count) : ListResult::Damaged;
        // After a damaged macro list the position of the define list is unknown.
        if (result == ListResult::Done) result = readDefines(in, key, tables);
    }
    // Damage is only reported. applyPayload still returns 1, so the settings and the entries read
    // before the damage remain in force.
    if (result == ListResult::Damaged) {
        static const std::string message = platform::utf8ToSjis("データが正常ではありません。");
        showMessage(message.c_str(), "Initialize Error", kMessageOk);
    }
}

template <size_t N>
void setField(std::array<char, N>& field, const uint8_t* bytes, size_t size) {
    copyField(field.data(), field.size(), reinterpret_cast<const char*>(bytes), size);
}

// The fixed record of versions 1.00 and 1.10 (offsets from the payload's start).
void applyOldRecord(Configuration& config, const uint8_t* p) {
    // Offsets count from the key block, which fills the first 40 bytes; the record proper starts
    // here and ends at 644.
    setField(config.scriptTitle, p + 40, 64);
    setField(config.registryKey, p + 104, 256);
    config.mouseMode = getU32(p + 368);
    config.keyboardMode = getU32(p + 372);
    config.joystickMode = getU32(p + 376);
    setField(config.soundSystemName, p + 380, 64);
    config.musicMode = static_cast<int32_t>(getU32(p + 444));
    setField(config.drawSystemName, p + 448, 64);
    float frameMs;
    const uint32_t frameBits = getU32(p + 512);
    // The word holds the bits of a float, so they are copied rather than converted as a number. It
    // is a duration in milliseconds, about 16.67 for 60 frames a second.
    std::memcpy(&frameMs, &frameBits, sizeof frameMs);
    // A duration that is not a positive number (or absurdly long) would stop the pacing.
    if (!std::isfinite(frameMs) || frameMs <= 0.0f || frameMs > 60000.0f) {
        host().frameTimer.setFrameRate(60);
    } else {
        host().frameTimer.setFrameDuration(frameMs);
    }
    const int32_t width = static_cast<int32_t>(getU32(p + 516));
    const int32_t height = static_cast<int32_t>(getU32(p + 520));
    config.window.clientWidth = Configuration::usableSize(width, 640);
    config.window.clientHeight = Configuration::usableSize(height, 480);
    // The position is computed from the sizes settled just above, not read from the record: a
    // client width of 640 on a screen 1920 wide gives x = 640.
    config.window.x = (config.screenWidth - config.window.clientWidth) / 2;
    config.window.y = (config.screenHeight - config.window.clientHeight) / 2;
    config.window.style = getU32(p + 532);
    config.window.fullScreenStyle = getU32(p + 536);
    config.window.menu = true;  // the menu word's value does not matter
    config.drawFlags = getU32(p + 544);
    config.defaultSystemCursor = static_cast<int32_t>(getU32(p + 548));
    config.screenMode = static_cast<int32_t>(getU32(p + 552));
    // The depths the text form allows; anything else is taken as 24 as there.
    const int32_t bits = static_cast<int32_t>(getU32(p + 556));
    config.bitCount = (bits == 8 || bits == 16 || bits == 24 || bits == 32) ? bits : 24;
    setField(config.startScript, p + 564, 64);
    std::memcpy(config.saveFileKey.data(), p + 628, kConfigSaveKeySize);
}

// 1 when the payload was read and applied.
int applyPayload(Configuration& config, ScriptTables& tables, int version, const uint8_t* file,
                 size_t size) {
    // Needs size to be at least kCompiledTagSize, which applyCompiledConfig checks. Each return of
    // 0 below comes before config or tables are touched, so the caller can still fall back to
    // another source.
    Reader in{file, size, kCompiledTagSize};
    if (version == 120) {
        if (in.left() < kMaskedBytes) return 0;
        uint8_t head[kMaskedBytes];
        std::memcpy(head, file + in.pos, sizeof head);
        uint32_t previous = kCompiledConfigConstant;
        for (size_t i = 0; i < kMaskedWords; ++i) {
            const uint32_t masked = getU32(head + 4 * i);
            // Each word was masked with the masked word before it, the first with the constant.
            // previous must therefore take the value as stored, not the plain one;
            // buildCompiledConfig runs the same chain forwards.
            putU32(head + 4 * i, masked ^ previous);
            previous = masked;
        }
        const ScrambleKey key = ScrambleKey::deserialise(head);
        const uint32_t length = getU32(head + kScrambleKeySize);
        in.pos += kMaskedBytes;
        if (length > in.left()) return 0;
        std::string text(reinterpret_cast<const char*>(file + in.pos), length);
        Unscramble(key, reinterpret_cast<uint8_t*>(text.data()), text.size());
        in.pos += length;
        // Cuts the text at its first zero byte, so configText holds just what applyConfigKeys can
        // see. The list position is unaffected, as in.pos has already moved by the stored length.
        text.resize(std::strlen(text.c_str()));
        // Must come before the move below, which gives the text away.
        applyConfigKeys(config, text.c_str());
        config.configText = std::move(text);
        readLists(in, key, tables, version);
        return 1;
    }
    if (in.left() < kCompiledOldPayloadMinimum) return 0;
    // The older versions store the key block unmasked, directly after the tag.
    const ScrambleKey key = ScrambleKey::deserialise(file + in.pos);
    std::vector<uint8_t> record(file + in.pos, file + in.pos + kCompiledOldPayloadMinimum);
    // The first 40 bytes are the key itself and were not scrambled; only the record behind them
    // is. They stay in the buffer so that applyOldRecord's offsets hold.
    Unscramble(key, record.data() + 40, kCompiledOldRecordSize);
    applyOldRecord(config, record.data());
    in.pos += kCompiledOldPayloadMinimum;
    readLists(in, key, tables, version);
    return 1;
}

// Empty when the name is refused (a link leading outside the game): then nothing is written.
std::string compiledPath() {
    return platform::resolveGamePath(host().baseDirectory, "", kCompiledConfigName, false).path;
}

}  // namespace

int compiledVersion(const uint8_t* tag) {
    const char* text = reinterpret_cast<const char*>(tag);
    if (std::memcmp(text, "TOV", 3) != 0 && std::memcmp(text, "XVT", 3) != 0) return 0;
    if (std::memcmp(text + 3, "SYS_VER", 7) != 0) return 0;
    int version = 0;
    // Starts after the 3 + 7 prefix characters, which leaves six bytes, so the number cannot
    // overflow. "1.20" grows as 1, 12, 120, and the zero byte after it ends the loop.
    for (size_t i = 10; i < kCompiledTagSize; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            version = version * 10 + (text[i] - '0');
        } else if (text[i] != '.') {
            break;
        }
    }
    return version;
}

int applyCompiledConfig(Configuration& config, ScriptTables& tables, const uint8_t* data,
                        size_t size) {
    if (!data || size < kCompiledTagSize) return 0;
    const int version = compiledVersion(data);
    if (version != 100 && version != 110 && version != 120) return 0;
    if (!applyPayload(config, tables, version, data, size)) return 0;
    // The title follows the script title; an empty one keeps the engine's name.
    if (config.scriptTitle[0]) config.window.title = config.scriptTitle;
    config.resetTextDefaults();
    // Has to follow the payload, because the settings key is built from the registryKey that the
    // payload supplies.
    applyRegistrySettings(config);
    return 1;
}

int loadCompiledConfig(Configuration& config, ScriptTables& tables) {
    PoolBuffer* buffer = nullptr;
    const std::string savedDirectory = host().currentDirectory;
    // With the current directory cleared, the name is looked up from the base directory. The old
    // value is put back before the result is tested, so a failed read restores it too.
    host().currentDirectory.clear();
    const int read = readWholeFile(kCompiledConfigName, &buffer, 0);
    host().currentDirectory = savedDirectory;
    if (!read) return 0;
    // The file's bytes are copied so that the pool buffer is free again at once.
    const std::vector<uint8_t> file(buffer->data, buffer->data + buffer->length);
    filePool().releaseEntry(buffer);
    return applyCompiledConfig(config, tables, file.data(), file.size());
}

std::string buildCompiledConfig(const Configuration& config, const ScriptTables& tables) {
    std::string out(kCompiledTagSize, '\0');
    // Copies the tag without its terminator: 14 characters, leaving the last two of the 16 bytes
    // zero.
    std::memcpy(out.data(), kCompiledTag, sizeof kCompiledTag - 1);
    ScrambleKey key;
    key.op[0] = kScrambleChainXor;
    key.param[0] = kCompiledConfigConstant;
    uint8_t head[kMaskedBytes];
    key.serialise(head);
    putU32(head + kScrambleKeySize, static_cast<uint32_t>(config.configText.size()));
    uint32_t previous = kCompiledConfigConstant;
    for (size_t i = 0; i < kMaskedWords; ++i) {
        // previous carries the masked word into the next round, which is the value the reader has
        // at hand when it removes the mask.
        previous ^= getU32(head + 4 * i);
        putU32(head + 4 * i, previous);
    }
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    std::string text = config.configText;
    Scramble(key, reinterpret_cast<uint8_t*>(text.data()), text.size());
    out += text;

    // The count lets the reader find where the macros stop and the define list begins, so macros
    // must be written first and in full.
    appendWord(out, tables.macros.count());
    for (uint32_t i = 0; i < tables.macros.count(); ++i) {
        const MacroRecord* macro = tables.macros.at(i);
        appendEntry(out, key, macro->name, macro->body.data(), macro->body.size());
    }
    appendWord(out, tables.defines.count());
    for (uint32_t i = 0; i < tables.defines.count(); ++i) {
        const DefineEntry* define = tables.defines.at(i);
        appendEntry(out, key, define->name, define->value.c_str(),
                    std::strlen(define->value.c_str()));
    }
    return out;
}

int writeCompiledConfig(Configuration& config, const ScriptTables& tables) {
    if (!(config.configFlags & kConfigFlagSectionSeen)) return 0;
    // Cleared before the write is tried, so a failed write is not repeated until another "#Config"
    // section is read.
    config.configFlags &= ~kConfigFlagSectionSeen;
    const std::string path = compiledPath();
    if (path.empty()) return 0;
    const std::string file = buildCompiledConfig(config, tables);
    return platform::writeFileAtomic(path, file.data(), file.size()) ? 1 : 0;
}

std::string installCheckKey(const Configuration& config) {
    std::string key = "SoftWare\\";
    key += config.registryKey.data();
    key += "\\InstallCheck";
    return key;
}

void applyRegistrySettings(Configuration& config) {
    const std::string key = installCheckKey(config);
    const std::optional<uint32_t> value = platform::readSetting(key);
    if (!value || *value == 0) return;
    if (*value & 1u) config.rebuildDataIndex = true;
    // Clearing bit 0 makes the rebuild request count once. A stored 3 sets rebuildDataIndex and
    // becomes 2; a stored 2 is written back unchanged and requests nothing.
    platform::writeSetting(key, *value & ~1u);
}

}  // namespace tov
