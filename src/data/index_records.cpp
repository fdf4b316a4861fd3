// The records of the data index: kinds of names and the little-endian file forms of each record.
#include "data/index_records.h"

#include <cstring>

#include "base/byte_order.h"
#include "config/text_scan.h"

namespace tov {

// Classifies file names and converts index records to and from fixed little-endian layouts. A name
// gives kind bits, and those give the load type that decides which description record belongs to
// an entry. Each write function has a reader using the same offsets, so the two must change
// together. The functions do no bounds checks and rely on the caller to supply a buffer of the
// record's full size.
uint32_t KindOfName(const char* name) {
    static const struct {
        const char* extension;
        uint32_t kind;
    } kinds[] = {{".txt", kind::Script}, {".bmp", kind::Bitmap}, {".jpg", kind::Jpeg},
                 {".png", kind::Png},    {".wav", kind::Wave},   {".wma", kind::Wma},
                 {".mp3", kind::Mp3},    {".ogg", kind::Ogg}};
    if (name == nullptr) return 0;
    // Table order decides when several extensions occur: "a.wav.txt" is a script, because ".txt"
    // is tried first, wherever it stands in the name.
    for (const auto& k : kinds) {
        if (findTextNoCase(name, k.extension) != nullptr) return k.kind;
    }
    return 0;
}

// The script bit wins over everything, then picture bits, then sound bits. Masking drops the other
// flags, so 0x80010000, a loose wave, still gives Wave. A nonzero kind that matches no case, such
// as the stream bit alone, gives EntryOnly; only 0 gives Raw.
uint32_t LoadTypeOfKind(uint32_t k) {
    if (k & kind::Script) return load::Script;
    switch (k & 0xFF0) {
        case kind::Png:
        case kind::Jpeg:
            return load::Encoded;
        case kind::Bitmap:
        case kind::Bitmap2:
            return load::Bitmap;
        default:
            break;
    }
    switch (k & 0xFF0000) {
        case kind::Wma:
        case kind::Mp3:
        case kind::Ogg:
            return load::Encoded;
        case kind::Wave:
        case kind::WaveAdpcm:
            return load::Wave;
        default:
            break;
    }
    return k != 0 ? load::EntryOnly : load::Raw;
}

void writeArchiveRecord(const ArchiveRecord& record, uint8_t* out) {
    // Clearing first zeroes the bytes no field covers: 8 to 11, and the three after the directory,
    // which ends at 124 + 261 = 385 of 388.
    std::memset(out, 0, kArchiveRecordSize);
    putU64(out, record.writeTime);
    putU32(out + 12, record.entryCount());
    record.key.serialise(out + 16);
    putU32(out + 56, record.flags);
    putName(out + 60, kFileNameSize, record.fileName);
    putName(out + 124, kDirectorySize, record.directory);
}

// The entry count is handed back instead of applied, so the caller can check it before making room
// for entries. A null entryCount skips it.
void readArchiveRecord(const uint8_t* in, ArchiveRecord& record, uint32_t* entryCount) {
    record.writeTime = getU64(in);
    if (entryCount) *entryCount = getU32(in + 12);
    record.key = ScrambleKey::deserialise(in + 16);
    record.flags = getU32(in + 56);
    getName(record.fileName, kFileNameSize, in + 60);
    getName(record.directory, kDirectorySize, in + 124);
}

void writeFileEntry(const FileEntry& entry, uint8_t* out) {
    // The fields end at byte 88; the clearing leaves the last eight of the 96 bytes zero.
    std::memset(out, 0, kFileEntrySize);
    putName(out, kFileNameSize, entry.name);
    putU16(out + 64, entry.ringSize);
    putU16(out + 66, entry.maxMatch);
    putU32(out + 68, entry.kind);
    putU32(out + 72, entry.loadType);
    putU32(out + 76, entry.packedSize);
    putU32(out + 80, entry.size);
    putU32(out + 84, entry.offset);
}

void readFileEntry(const uint8_t* in, FileEntry& entry) {
    getName(entry.name, kFileNameSize, in);
    entry.ringSize = getU16(in + 64);
    entry.maxMatch = getU16(in + 66);
    entry.kind = getU32(in + 68);
    entry.loadType = getU32(in + 72);
    entry.packedSize = getU32(in + 76);
    entry.size = getU32(in + 80);
    entry.offset = getU32(in + 84);
}

void writeBitmapHeader(const ImageInfo& info, uint8_t* out) {
    putU16(out, info.bitsPerPixel);
    putU16(out + 2, info.width);
    putU16(out + 4, info.height);
    putU16(out + 6, static_cast<uint16_t>(info.paletteCount));
    putU32(out + 8, info.stride);
    putI32(out + 12, info.bounds.left);
    putI32(out + 16, info.bounds.top);
    putI32(out + 20, info.bounds.right);
    putI32(out + 24, info.bounds.bottom);
    putU32(out + 28, info.blendWord);
}

void readBitmapHeader(const uint8_t* in, ImageInfo& info) {
    info.bitsPerPixel = getU16(in);
    info.width = getU16(in + 2);
    info.height = getU16(in + 4);
    // The count is stored as 16 bits but is signed in memory: 0xFFFF reads back as -1, which the
    // index storage treats as no palette.
    info.paletteCount = static_cast<int16_t>(getU16(in + 6));
    info.stride = getU32(in + 8);
    info.bounds = Rect{getI32(in + 12), getI32(in + 16), getI32(in + 20), getI32(in + 24)};
    info.blendWord = getU32(in + 28);
}

// Builds the 36-byte form from the 32-byte header block by opening a four-byte gap after the first
// 8 bytes, where the palette pointer goes as 0. The stride thus moves from offset 8 to 12, and all
// later fields by four as well.
void writeImageInfo(const ImageInfo& info, uint8_t* out) {
    uint8_t header[kBitmapHeaderSize];
    writeBitmapHeader(info, header);
    std::memcpy(out, header, 8);
    putU32(out + 8, 0);
    std::memcpy(out + 12, header + 8, kBitmapHeaderSize - 8);
}

// Closes the gap again by skipping bytes 8 to 11. The palette member is not touched.
void readImageInfo(const uint8_t* in, ImageInfo& info) {
    uint8_t header[kBitmapHeaderSize];
    std::memcpy(header, in, 8);
    std::memcpy(header + 8, in + 12, kBitmapHeaderSize - 8);
    readBitmapHeader(header, info);
}

// The format takes the first 18 bytes, so two padding bytes precede the offset at 20; bytes 28 to
// 31 also stay zero.
void writeWaveInfo(const WaveInfo& info, uint8_t* out) {
    std::memset(out, 0, kWaveInfoSize);
    std::memcpy(out, info.format, sizeof(info.format));
    putU32(out + 20, info.dataOffset);
    putU32(out + 24, info.dataSize);
}

void readWaveInfo(const uint8_t* in, WaveInfo& info) {
    std::memcpy(info.format, in, sizeof(info.format));
    info.dataOffset = getU32(in + 20);
    info.dataSize = getU32(in + 24);
}

// Holds just the two counts. The prefix text and the scene records themselves are written behind
// this block by the caller.
void writeScriptInfo(const ScriptInfo& info, uint8_t* out) {
    std::memset(out, 0, kScriptInfoSize);
    putU32(out + 4, info.sceneCount());
    putU32(out + 12, static_cast<uint32_t>(info.prefix.size()));
}

// Unlike the archive record's count, both outputs are required and must not be null.
void readScriptInfoCounts(const uint8_t* in, uint32_t* sceneCount, uint32_t* prefixLength) {
    *sceneCount = getU32(in + 4);
    *prefixLength = getU32(in + 12);
}

// No clearing is needed here, as the three fields fill the record: 64 + 4 + 4 = 72 bytes.
void writeSceneRecord(const SceneRecord& scene, uint8_t* out) {
    putName(out, kSceneNameSize, scene.name);
    putU32(out + 64, scene.offset);
    putU32(out + 68, scene.furthest);
}

void readSceneRecord(const uint8_t* in, SceneRecord& scene) {
    getName(scene.name, kSceneNameSize, in);
    scene.offset = getU32(in + 64);
    scene.furthest = getU32(in + 68);
}

void writeScriptHeader(const ScriptHeader& header, uint8_t* out) {
    putU32(out, header.prefixPacked);
    putU32(out + 4, header.prefixSize);
    putU32(out + 8, header.reserved);
}

ScriptHeader readScriptHeader(const uint8_t* in) {
    return ScriptHeader{getU32(in), getU32(in + 4), getU32(in + 8)};
}

}  // namespace tov
