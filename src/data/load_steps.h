// The steps the data index's scan, loaders and stream opens share (internal to src/data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/source_lines.h"
#include "data/archive.h"
#include "data/data_index.h"
#include "data/wave.h"

namespace tov {

namespace platform {
class File;
}

using LoadStatus = Result<void, LoadFailure>;

// A failed load; out of memory is reported to the host here, so every loader reports it once.
Failure<LoadFailure> loadFailure(LoadError error, EntryError entry = EntryError::None);
// A damaged entry's failure: out of memory when the check ran out of it, else a bad entry.
Failure<LoadFailure> entryFailure(EntryError entry);

// Writes the folded form of name into buffer (which holds size bytes) and returns a view of it;
// longer names fold into spill.
std::string_view foldInto(const char* name, char* buffer, size_t size, std::string& spill);

// The engine's current directory as a host path; empty when it cannot be reached.
std::string currentHostPath();

// Makes a game directory current: "" is the game directory itself.
bool makeCurrent(std::string_view directory);

// A name that resolves to a regular file of the current directory (an empty name would name the
// directory itself).
bool isLooseFile(const char* name);

// Copies a name into a fixed, zero-padded record field of size bytes.
void copyNameField(char* field, size_t size, const char* name);

// The data area of an open archive: everything before its key, for an index of count entries.
std::optional<uint64_t> dataEndOf(platform::File& file, uint32_t count);

// Reads a data part into destination (room for size bytes): raw when stored, else LZSS.
EntryError readDataPart(platform::File& file, const FileEntry& entry, uint64_t start,
                        uint32_t packed, uint32_t size, uint8_t* destination);

// Same, into a text (the script passes need a growable, zero-terminated buffer).
EntryError readTextPart(platform::File& file, const FileEntry& entry, uint64_t start,
                        uint32_t packed, uint32_t size, std::string& text);

// Removes the comments of a script text, shortening it (lines, when given, stays in step).
void stripText(std::string& text, bool* unclosedQuote = nullptr, LineOfByte* lines = nullptr);

// The define passes every loader runs on a text: collect, then substitute twice (lines, when
// given, stays in step).
bool definePasses(ScriptTables& tables, std::string& text, LineOfByte* lines = nullptr);

void setTimingReset();

// Sets the wave kind bit that matches the wave's format (ADPCM or not).
void setWaveBits(uint32_t& kindBits, const WaveInfo& wave);

// Keeps the entry's description record where it is when it has one (sprites and sounds may hold
// it), taking the new contents.
template <class Info>
void adoptInfo(std::unique_ptr<Info>& held, std::unique_ptr<Info> fresh) {
    if (held) {
        *held = std::move(*fresh);
    } else {
        held = std::move(fresh);
    }
}

}  // namespace tov
