// The steps the data index's scan, loaders and stream opens share.
#include "data/load_steps.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/directories.h"
#include "base/host.h"
#include "config/preprocess.h"
#include "config/text_scan.h"
#include "data/lzss.h"
#include "platform/platform.h"

namespace tov {

Failure<LoadFailure> loadFailure(LoadError error, EntryError entry) {
    if (error == LoadError::NoMemory) reportOutOfMemory();
    return Failure{LoadFailure{error, entry}};
}

// The entry error is kept beside the load error, and NoMemory is mapped so that loadFailure
// reports it to the host.
Failure<LoadFailure> entryFailure(EntryError entry) {
    return loadFailure(entry == EntryError::NoMemory ? LoadError::NoMemory : LoadError::BadEntry,
                       entry);
}

// The view points into buffer or spill, so both must outlive it. No terminating zero is added,
// which is why a name of exactly size bytes still fits in buffer. Only A to Z are folded; other
// bytes pass unchanged.
std::string_view foldInto(const char* name, char* buffer, size_t size, std::string& spill) {
    const size_t n = std::strlen(name);
    char* out = buffer;
    if (n > size) {
        spill.resize(n);
        out = spill.data();
    }
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::string_view(out, n);
}

std::string currentHostPath() {
    const Host& h = host();
    if (h.currentDirectory.empty()) return h.baseDirectory;
    const platform::Resolved r =
        platform::resolveGamePath(h.baseDirectory, "", h.currentDirectory, true);
    return r.error == platform::PathError::None ? r.path : std::string();
}

bool makeCurrent(std::string_view directory) {
    if (directory.empty()) {
        restoreBaseDirectory();
        return true;
    }
    return selectSubdirectory(std::string(directory).c_str(), 0) != 0;
}

bool isLooseFile(const char* name) {
    if (name == nullptr || name[0] == 0) return false;
    const platform::Resolved path = resolveInCurrent(name, true);
    return path.error == platform::PathError::None && !platform::isDirectory(path.path);
}

void copyNameField(char* field, size_t size, const char* name) {
    putName(reinterpret_cast<uint8_t*>(field), size, name);
}

std::optional<uint64_t> dataEndOf(platform::File& file, uint32_t count) {
    const std::optional<uint64_t> length = file.size();
    // The key, the index and the count follow the data area. The count is widened before the
    // multiplication, so a huge one from a damaged file cannot wrap in 32 bits, and the check
    // below keeps the subtraction from going under zero.
    const uint64_t tail = kScrambleKeySize + uint64_t{count} * kFileEntrySize + kArchiveCountSize;
    if (!length || *length < tail + kArchiveMagicSize) return std::nullopt;
    return *length - tail;
}

EntryError readDataPart(platform::File& file, const FileEntry& entry, uint64_t start,
                        uint32_t packed, uint32_t size, uint8_t* destination) {
    if (!file.seek(start)) return EntryError::ReadFailed;
    // A stored part is read by its unpacked size; packed is not used.
    if (isStored(entry)) {
        return file.read(destination, size) == size ? EntryError::None : EntryError::ShortData;
    }
    PooledBytes source = PooledBytes::acquire(packed);
    if (!source || source.size() != packed) return EntryError::NoMemory;
    // A short read is not an error by itself: the decoder gets the bytes that arrived, and only an
    // output of fewer than size bytes fails.
    const size_t got = file.read(source.data(), packed);
    const size_t produced =
        LzssDecode(destination, size, got, source.data(), entry.ringSize, entry.maxMatch);
    return produced == size ? EntryError::None : EntryError::ShortData;
}

EntryError readTextPart(platform::File& file, const FileEntry& entry, uint64_t start,
                        uint32_t packed, uint32_t size, std::string& text) {
    // The text gets its full size first because the read writes straight into it. After a failure
    // it still has that size, perhaps partly filled.
    text.assign(size, '\0');
    return readDataPart(file, entry, start, packed, size, reinterpret_cast<uint8_t*>(text.data()));
}

void stripText(std::string& text, bool* unclosedQuote, LineOfByte* lines) {
    if (!lines) {
        text.resize(stripComments(text.data(), unclosedQuote));
        return;
    }
    // The text ends at its first zero byte, as the scans see it.
    text.resize(std::strlen(text.c_str()));
    lines->resize(text.size());
    markStrippedBytes(text.data(), unclosedQuote);
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        text[kept] = text[i];
        (*lines)[kept] = (*lines)[i];
        ++kept;
    }
    text.resize(kept);
    lines->resize(kept);
}

bool definePasses(ScriptTables& tables, std::string& text, LineOfByte* lines) {
    const bool collected = CollectDefines(tables, text.data()) != 0;
    // CollectDefines works on the raw characters and cannot resize the string, so the length is
    // taken again from the first zero byte. This is done even when collecting failed; the
    // substitutions are then skipped, and the second one also when the first fails.
    text.resize(std::strlen(text.c_str()));
    if (lines) lines->resize(text.size());
    return collected && SubstituteDefines(tables, text, lines) &&
           SubstituteDefines(tables, text, lines);
}

void setTimingReset() {
    host().frameTimer.timingReset = 1;
}

void setWaveBits(uint32_t& kindBits, const WaveInfo& wave) {
    // Both bits are cleared first, so a kind that carried the other format's bit never ends up
    // with both.
    kindBits &= ~(kind::Wave | kind::WaveAdpcm);
    kindBits |= wave.formatTag() == kWaveFormatAdpcm ? kind::WaveAdpcm : kind::Wave;
}

}  // namespace tov
