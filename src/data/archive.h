// Data archives "*.tov": the tail and directory reader, the checks of an entry, and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "config/scramble.h"
#include "data/index_records.h"

namespace tov {

namespace platform {
class File;
}

// Layout: the magic, the entries' data blocks, the key (40 bytes, plain), the directory (n
// entries of 96 bytes, each scrambled by itself with the key), n (4 bytes, plain).
inline constexpr char kArchiveMagic[] = "XVTDATA ";
inline constexpr size_t kArchiveMagicSize = 8;
inline constexpr size_t kArchiveCountSize = 4;

enum class ArchiveError {
    None,
    CannotOpen,
    NoMagic,              // the first 8 bytes are not "XVTDATA "
    NoEntries,            // the count is 0 (the archive is a source without entries)
    DirectoryDoesNotFit,  // n entries, the key and the magic need more bytes than the file holds
    ReadFailed,
    NoMemory,
};

const char* archiveErrorText(ArchiveError error);

// What the tail of an archive gives.
struct ArchiveDirectory {
    ScrambleKey key;
    std::vector<FileEntry> entries;  // unscrambled; owner and info unset
    uint64_t dataEnd = 0;            // where the key starts: every data block ends before it
};

// Reads and unscrambles the directory of an open archive, after checking the magic and that the
// count fits the file (so the entry array is never larger than the file justifies). On failure
// out is left empty.
ArchiveError ReadArchiveDirectory(platform::File& file, ArchiveDirectory& out);

enum class EntryError {
    None,
    StoredSizeMismatch,  // stored without compression but packedSize differs from size
    BadLzssParameters,   // a ring size that is not a power of two, or a match longer than it
    SizeNotReachable,    // more unpacked bytes than the packed stream could ever produce
    OutsideArchive,      // the header block, palette or data reaches past the data area
    BadHeader,           // the header block describes sizes that do not fit the entry
    ShortData,           // the stream ended before it produced size bytes
    BadWave,             // an archived wave that is not a RIFF WAVE file
    ReadFailed,
    NoMemory,
};

const char* entryErrorText(EntryError error);

// True when the entry's data is stored without compression (ringSize or maxMatch 0).
inline bool isStored(const FileEntry& e) {
    return e.ringSize == 0 || e.maxMatch == 0;
}

// The most bytes an LZSS stream of packed bytes can unpack to (eight longest matches per 17
// bytes), so that a damaged size never buys an allocation the archive cannot fill.
inline uint64_t maxUnpackedSize(uint64_t packed) {
    return (packed + 16) / 17 * 144;
}

// The checks of a data part of packed bytes that unpacks to size bytes with the entry's LZSS
// parameters, at position start of an archive whose data area ends at dataEnd.
EntryError CheckDataPart(const FileEntry& entry, uint64_t start, uint64_t packed, uint64_t size,
                         uint64_t dataEnd);

// The size of the header block in front of an entry's data, by its load type.
uint32_t headerBlockSize(uint32_t loadType);

// Builds an archive in memory. Entries are added in order; names are Shift-JIS bytes (at most
// 63 of them). compress false stores the data part as it is (scripts are always compressed).
struct ArchiveWriter {
    ScrambleKey key;
    std::vector<uint8_t> bytes;
    std::vector<FileEntry> entries;

    // A fresh key: operation codes 1, 2, 8 (xor, running xor, byte stride) with random
    // parameters; the byte stride is odd and not a multiple of 3, so it permutes every block we
    // scramble (96, 32, 12 and 4 bytes). The bit stride (code 4) is left out: it would cost more
    // than the rest of indexing a large archive and adds little to the others.
    explicit ArchiveWriter(uint32_t seed);

    // Raw bytes under the load type of the name's kind (0, 1 or 2).
    void addRaw(const char* name, uint32_t kind, const uint8_t* data, size_t size, bool compress);
    // A script split at its first "#Start" (ASCII case ignored) into prefix and body.
    void addScript(const char* name, const uint8_t* text, size_t size);
    // A bitmap: its header block from info, the palette (paletteCount entries), then the rows.
    void addBitmap(const char* name, uint32_t kind, const ImageInfo& info, const uint8_t* rows,
                   size_t rowBytes, bool compress);
    // A wave: the whole RIFF file as its data part.
    void addWave(const char* name, uint32_t kind, const uint8_t* riff, size_t size, bool compress);
    // The finished archive: the directory and tail appended to the data blocks.
    std::vector<uint8_t> finish() const;

  private:
    FileEntry& begin(const char* name, uint32_t kind, uint32_t loadType);
    void appendDataPart(FileEntry& entry, const uint8_t* data, size_t size, bool compress);
};

// The byte position of "#Start" in a text (ASCII case ignored), or size when there is none.
size_t findStartOffset(const uint8_t* text, size_t size);

}  // namespace tov
