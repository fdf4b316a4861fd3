// Data archives "*.tov": reading the tail and directory, checking entries, and writing archives.
#include "data/archive.h"

#include <cstring>

#include "base/byte_order.h"
#include "data/lzss.h"
#include "platform/platform.h"

namespace tov {

// Reads the tail and directory of an archive, tests whether an entry's data can lie where it
// claims, and builds archives in memory. Reading works backwards from the end of the file: the
// count in the last four bytes gives the size of the directory, and with it the place of the key
// that unscrambles the entries. Writing goes forwards: an add call notes the entry's offset, then
// appends header block and data to one buffer, and finish() appends key, directory and count. Both
// directions rely on the same sizes and block lengths, so a layout change has to be made in both.
const char* archiveErrorText(ArchiveError error) {
    switch (error) {
        case ArchiveError::None:
            return "no error";
        case ArchiveError::CannotOpen:
            return "archive cannot be opened";
        case ArchiveError::NoMagic:
            return "not an archive (no XVTDATA magic)";
        case ArchiveError::NoEntries:
            return "archive holds no entries";
        case ArchiveError::DirectoryDoesNotFit:
            return "entry count needs a directory larger than the file";
        case ArchiveError::ReadFailed:
            return "archive cannot be read";
        case ArchiveError::NoMemory:
            return "out of memory";
    }
    return "unknown archive error";
}

const char* entryErrorText(EntryError error) {
    switch (error) {
        case EntryError::None:
            return "no error";
        case EntryError::StoredSizeMismatch:
            return "stored entry whose packed size is not its size";
        case EntryError::BadLzssParameters:
            return "LZSS ring size or match length invalid";
        case EntryError::SizeNotReachable:
            return "size larger than the packed data can give";
        case EntryError::OutsideArchive:
            return "data reaches past the end of the archive";
        case EntryError::BadHeader:
            return "header block inconsistent with the entry";
        case EntryError::ShortData:
            return "packed data ends before the entry's size";
        case EntryError::BadWave:
            return "archived wave is not a RIFF WAVE file";
        case EntryError::ReadFailed:
            return "archive cannot be read";
        case EntryError::NoMemory:
            return "out of memory";
    }
    return "unknown entry error";
}

ArchiveError ReadArchiveDirectory(platform::File& file, ArchiveDirectory& out) {
    out = ArchiveDirectory{};
    const std::optional<uint64_t> length = file.size();
    if (!length) return ArchiveError::ReadFailed;
    uint8_t magic[kArchiveMagicSize];
    if (*length < kArchiveMagicSize || !file.seek(0) ||
        file.read(magic, sizeof magic) != sizeof magic ||
        std::memcmp(magic, kArchiveMagic, kArchiveMagicSize) != 0) {
        return ArchiveError::NoMagic;
    }
    // A file of 8 to 11 bytes can pass the magic test and still have no room for a count; it is
    // reported as ReadFailed, not NoMagic.
    uint8_t countBytes[kArchiveCountSize];
    if (*length < kArchiveMagicSize + kArchiveCountSize ||
        !file.seek(*length - kArchiveCountSize) ||
        file.read(countBytes, sizeof countBytes) != sizeof countBytes) {
        return ArchiveError::ReadFailed;
    }
    const uint64_t count = getU32(countBytes);
    if (count == 0) return ArchiveError::NoEntries;
    // The count is held in 64 bits, so even the largest 32-bit count cannot wrap this sum. With 2
    // entries the tail is 40 + 2 * 96 + 4 = 236 bytes, so the file needs at least 8 + 236 = 244;
    // in a file of 1000 bytes the key starts at 764.
    const uint64_t tail = kScrambleKeySize + count * kFileEntrySize + kArchiveCountSize;
    if (kArchiveMagicSize + tail > *length) return ArchiveError::DirectoryDoesNotFit;

    const uint64_t keyAt = *length - tail;
    std::vector<uint8_t> raw(static_cast<size_t>(tail - kArchiveCountSize));
    if (!file.seek(keyAt) || file.read(raw.data(), raw.size()) != raw.size()) {
        return ArchiveError::ReadFailed;
    }
    out.key = ScrambleKey::deserialise(raw.data());
    out.entries.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < out.entries.size(); ++i) {
        uint8_t* at = raw.data() + kScrambleKeySize + i * kFileEntrySize;
        // Each entry is unscrambled in place as a block of its own, matching the way finish()
        // scrambles them. A failure also drops the entries read so far, so a caller never sees
        // half a directory.
        if (!Unscramble(out.key, at, kFileEntrySize)) {
            out = ArchiveDirectory{};
            return ArchiveError::NoMemory;
        }
        readFileEntry(at, out.entries[i]);
    }
    out.dataEnd = keyAt;
    return ArchiveError::None;
}

// The Unread load types have the sizes of their plain forms, because ScanArchives changes the load
// type in memory while the bytes in the file stay the same. For the default case the data starts
// right at the entry's offset.
uint32_t headerBlockSize(uint32_t loadType) {
    switch (loadType) {
        case load::Script:
            return kScriptHeaderSize;
        case load::Bitmap:
        case load::BitmapUnread:
            return kBitmapHeaderSize;
        case load::Wave:
        case load::WaveUnread:
            return kWaveHeaderSize;
        default:
            return 0;
    }
}

// The sizes are arguments and not taken from the entry because a script has two data parts: the
// body's sizes are in the entry, the prefix's in the header block. Both parts share the entry's
// LZSS parameters.
EntryError CheckDataPart(const FileEntry& entry, uint64_t start, uint64_t packed, uint64_t size,
                         uint64_t dataEnd) {
    if (isStored(entry)) {
        if (packed != size) return EntryError::StoredSizeMismatch;
    } else {
        if (!LzssParametersValid(entry.ringSize, entry.maxMatch)) {
            return EntryError::BadLzssParameters;
        }
        // For 20 packed bytes the limit is (20 + 16) / 17 = 2 groups of 144, so 288 bytes. With 0
        // packed bytes it is 0, so an empty stream can only stand for empty data.
        if (size > maxUnpackedSize(packed)) return EntryError::SizeNotReachable;
    }
    // start is compared with dataEnd before the subtraction, which would otherwise wrap to a huge
    // number and let the part through. Data that ends exactly at dataEnd is accepted.
    if (start < kArchiveMagicSize || start > dataEnd || packed > dataEnd - start) {
        return EntryError::OutsideArchive;
    }
    return EntryError::None;
}

size_t findStartOffset(const uint8_t* text, size_t size) {
    static const char kStart[] = "#start";
    // Written as i + 6 <= size so that a text shorter than six bytes skips the loop; size - 6
    // would wrap. In "ab#START" the match is at i = 2, the last position tried.
    for (size_t i = 0; i + 6 <= size; ++i) {
        size_t k = 0;
        while (k < 6) {
            uint8_t c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
            if (c != static_cast<uint8_t>(kStart[k])) break;
            ++k;
        }
        if (k == 6) return i;
    }
    return size;
}

namespace {

// An odd number that is not a multiple of 3: shares no factor with 96, 32, 12 or 4.
uint32_t strideParameter(std::mt19937& rng) {
    for (;;) {
        // Gives odd numbers from 5 to 2003. A remainder of 2 gives 9, which is drawn again; a
        // remainder of 3 gives 11, which is kept.
        const uint32_t p = (rng() % 1000) * 2 + 5;
        if (p % 3 != 0) return p;
    }
}

}  // namespace

ArchiveWriter::ArchiveWriter(uint32_t seed) {
    // The key depends on nothing but the seed and the order of these draws, so one seed gives the
    // same key each time; reordering them changes the archives a given seed produces.
    std::mt19937 rng(seed);
    key.op = {kScrambleXor, kScrambleChainXor, kScrambleByteStride, 0, 0, 0, 0, 0};
    key.param[0] = rng();
    key.param[1] = rng();
    key.param[2] = strideParameter(rng);
    // With the magic already in the buffer, bytes.size() is the position in the finished file,
    // which begin() uses as the offset.
    bytes.assign(kArchiveMagic, kArchiveMagic + kArchiveMagicSize);
}

// Has to run before anything of the entry is appended, since the offset points at the header block
// if there is one. The reference returned stays valid until the next entry is added, because
// growing the vector may move its elements.
FileEntry& ArchiveWriter::begin(const char* name, uint32_t entryKind, uint32_t loadType) {
    FileEntry& entry = entries.emplace_back();
    putName(reinterpret_cast<uint8_t*>(entry.name), kFileNameSize, name);
    entry.kind = entryKind;
    entry.loadType = loadType;
    entry.offset = static_cast<uint32_t>(bytes.size());
    return entry;
}

void ArchiveWriter::appendDataPart(FileEntry& entry, const uint8_t* data, size_t size,
                                   bool compress) {
    entry.size = static_cast<uint32_t>(size);
    if (compress) {
        const std::vector<uint8_t> packed = LzssEncode(data, size);
        entry.ringSize = kLzssRingSize;
        entry.maxMatch = kLzssMaxMatch;
        entry.packedSize = static_cast<uint32_t>(packed.size());
        bytes.insert(bytes.end(), packed.begin(), packed.end());
    } else {
        // Zero parameters are what isStored() recognises, so they must be set together with
        // packedSize equal to size, or CheckDataPart refuses the entry.
        entry.ringSize = 0;
        entry.maxMatch = 0;
        entry.packedSize = static_cast<uint32_t>(size);
        bytes.insert(bytes.end(), data, data + size);
    }
}

void ArchiveWriter::addRaw(const char* name, uint32_t entryKind, const uint8_t* data, size_t size,
                           bool compress) {
    // No header block is written here, so this must be a load type for which headerBlockSize()
    // gives 0.
    const uint32_t loadType = LoadTypeOfKind(entryKind);
    FileEntry& entry = begin(name, entryKind, loadType);
    appendDataPart(entry, data, size, compress);
}

void ArchiveWriter::addScript(const char* name, const uint8_t* text, size_t size) {
    FileEntry& entry = begin(name, kind::Script, load::Script);
    // Without a "#Start" split equals size: the whole text becomes the prefix and the body is
    // empty, so entry.size is 0. With "#Start" at byte 0 there is no prefix.
    const size_t split = findStartOffset(text, size);
    const std::vector<uint8_t> prefix = LzssEncode(text, split);
    // An empty prefix is recorded as 0 packed bytes whatever the encoder returned for it, and
    // nothing is appended below. The two must agree, because readers find the body at the prefix's
    // start plus this packed size.
    ScriptHeader header{static_cast<uint32_t>(split == 0 ? 0 : prefix.size()),
                        static_cast<uint32_t>(split), 0};
    uint8_t block[kScriptHeaderSize];
    writeScriptHeader(header, block);
    Scramble(key, block, sizeof block);
    bytes.insert(bytes.end(), block, block + sizeof block);
    if (split > 0) bytes.insert(bytes.end(), prefix.begin(), prefix.end());
    appendDataPart(entry, text + split, size - split, true);
}

void ArchiveWriter::addBitmap(const char* name, uint32_t entryKind, const ImageInfo& info,
                              const uint8_t* rows, size_t rowBytes, bool compress) {
    FileEntry& entry = begin(name, entryKind, load::Bitmap);
    uint8_t block[kBitmapHeaderSize];
    writeBitmapHeader(info, block);
    Scramble(key, block, sizeof block);
    bytes.insert(bytes.end(), block, block + sizeof block);
    // The palette is copied as it is, four bytes an entry, between the scrambled header block and
    // the rows; 256 colours take 1024 bytes. It is not counted in packedSize, so readers work out
    // the start of the rows from paletteCount.
    const size_t paletteBytes = info.paletteCount > 0 ? size_t(info.paletteCount) * 4 : 0;
    bytes.insert(bytes.end(), info.palette.begin(), info.palette.begin() + paletteBytes);
    appendDataPart(entry, rows, rowBytes, compress);
}

void ArchiveWriter::addWave(const char* name, uint32_t entryKind, const uint8_t* riff, size_t size,
                            bool compress) {
    FileEntry& entry = begin(name, entryKind, load::Wave);
    uint8_t block[kWaveHeaderSize] = {};
    putU32(block, static_cast<uint32_t>(size));  // not read back; the RIFF size is handy there
    // Only the leading part of the block is scrambled; the rest stays zero as initialised.
    Scramble(key, block, kWaveHeaderScrambled);
    bytes.insert(bytes.end(), block, block + sizeof block);
    appendDataPart(entry, riff, size, compress);
}

std::vector<uint8_t> ArchiveWriter::finish() const {
    // Works on a copy, so entries can still be added afterwards and finish() called again.
    std::vector<uint8_t> out = bytes;
    const size_t keyAt = out.size();
    out.resize(keyAt + kScrambleKeySize + entries.size() * kFileEntrySize + kArchiveCountSize);
    // The key is written unscrambled because a reader needs it before it can read any entry.
    key.serialise(out.data() + keyAt);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* at = out.data() + keyAt + kScrambleKeySize + i * kFileEntrySize;
        writeFileEntry(entries[i], at);
        Scramble(key, at, kFileEntrySize);
    }
    putU32(out.data() + out.size() - kArchiveCountSize, static_cast<uint32_t>(entries.size()));
    return out;
}

}  // namespace tov
