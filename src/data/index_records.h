// The records of the data index (sources and their file entries) and their fixed file forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "config/scramble.h"
#include "config/script_info.h"
#include "data/bitmap.h"
#include "data/wave.h"

namespace tov {

// FileKind bits.
namespace kind {
inline constexpr uint32_t Script = 0x1;
inline constexpr uint32_t Reserved = 0x2;  // never matched by look-ups, kept by the resolution
inline constexpr uint32_t Bitmap = 0x10;
inline constexpr uint32_t Bitmap2 = 0x20;  // treated exactly like Bitmap
inline constexpr uint32_t Png = 0x100;
inline constexpr uint32_t Jpeg = 0x200;
inline constexpr uint32_t Wave = 0x10000;
inline constexpr uint32_t WaveAdpcm = 0x20000;
inline constexpr uint32_t Wma = 0x100000;
inline constexpr uint32_t Mp3 = 0x200000;
inline constexpr uint32_t Ogg = 0x400000;
inline constexpr uint32_t Stream = 0x20000000;
inline constexpr uint32_t Loose = 0x80000000;

// The masks callers pass.
inline constexpr uint32_t ScriptMask = 0x1;
inline constexpr uint32_t PictureMask = 0xFF0;
inline constexpr uint32_t SoundMask = 0xFF0000;
inline constexpr uint32_t MusicMask = 0x20FF0000;
}  // namespace kind

// LoadType values.
namespace load {
inline constexpr uint32_t Raw = 0;
inline constexpr uint32_t Encoded = 1;  // decoded later by a plug-in
inline constexpr uint32_t EntryOnly = 2;
inline constexpr uint32_t Script = 3;
inline constexpr uint32_t Bitmap = 4;
inline constexpr uint32_t Wave = 5;
inline constexpr uint32_t BitmapUnread = 0x10000004;  // header block not read yet
inline constexpr uint32_t WaveUnread = 0x10000005;
}  // namespace load

// The kind of a name: the first of ".txt", ".bmp", ".jpg", ".png", ".wav", ".wma", ".mp3",
// ".ogg" (in this order) found anywhere in it, ignoring ASCII case; 0 for none or null.
uint32_t KindOfName(const char* name);
// The load type that follows from a kind.
uint32_t LoadTypeOfKind(uint32_t kind);

inline constexpr size_t kFileNameSize = 64;
inline constexpr size_t kDirectorySize = 261;

struct ArchiveRecord;

// One file of a source. The description record (info) matching the load type is one of script,
// image or wave; the others stay null.
struct FileEntry {
    char name[kFileNameSize] = {};
    uint16_t ringSize = 0;  // LZSS ring size; 0 when stored
    uint16_t maxMatch = 0;
    uint32_t kind = 0;  // 0 once a newer file of the same name hides this entry
    uint32_t loadType = 0;
    uint32_t packedSize = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    ArchiveRecord* owner = nullptr;  // borrowed
    std::unique_ptr<ScriptInfo> script;
    std::unique_ptr<ImageInfo> image;
    std::unique_ptr<WaveInfo> wave;

    bool hasInfo() const { return script || image || wave; }
    void clearInfo() {
        script.reset();
        image.reset();
        wave.reset();
    }
};

// One data source: an archive, or one loose file.
struct ArchiveRecord {
    uint64_t writeTime = 0;  // FILETIME: 100-ns intervals since 1601 (platform::fileWriteTime)
    std::vector<FileEntry> entries;
    ScrambleKey key;     // all zero for a loose file
    uint32_t flags = 0;  // OR of the kinds still findable; bit 31 for a loose file
    char fileName[kFileNameSize] = {};
    // The directory that held the file, as a game path relative to the game directory ("" for
    // the game directory itself), so that a moved game keeps its index.
    char directory[kDirectorySize] = {};

    uint32_t entryCount() const { return static_cast<uint32_t>(entries.size()); }
};

// ---------------------------------------------------------------------------------------------
// File forms. Run-time pointer fields are written as 0 and ignored when read. Readers take
// exactly the documented number of bytes (the caller checks that they are there) and terminate
// every name field.

inline constexpr size_t kArchiveRecordSize = 388;
inline constexpr size_t kFileEntrySize = 96;
inline constexpr size_t kImageInfoSize = 36;
inline constexpr size_t kWaveInfoSize = 32;
inline constexpr size_t kScriptInfoSize = 20;
inline constexpr size_t kSceneRecordSize = 72;
// Header blocks in front of an archived entry's data, by load type.
inline constexpr size_t kScriptHeaderSize = 12;
inline constexpr size_t kBitmapHeaderSize = 32;
inline constexpr size_t kWaveHeaderSize = 12;
// The bytes of the wave header block that are scrambled (the rest is unused and plain).
inline constexpr size_t kWaveHeaderScrambled = 4;

static_assert(kArchiveRecordSize ==
              8 + 4 + 4 + kScrambleKeySize + 4 + kFileNameSize + kDirectorySize + 3);
static_assert(kFileEntrySize == kFileNameSize + 2 + 2 + 4 * 7);
static_assert(kImageInfoSize == 4 * 2 + 4 + 4 + 16 + 4);
static_assert(kWaveInfoSize == sizeof(WaveInfo::format) + 2 + 4 + 4 + 4);
static_assert(kScriptInfoSize == 5 * 4);
static_assert(kSceneRecordSize == kSceneNameSize + 4 + 4);
static_assert(kBitmapHeaderSize == kImageInfoSize - 4);

// The entry count is written as entries.size().
void writeArchiveRecord(const ArchiveRecord& record, uint8_t* out);
// Reads everything but the entries; the stored entry count goes to *entryCount.
void readArchiveRecord(const uint8_t* in, ArchiveRecord& record, uint32_t* entryCount);

void writeFileEntry(const FileEntry& entry, uint8_t* out);
// Reads the fields of the entry; owner and the description records are left as they are.
void readFileEntry(const uint8_t* in, FileEntry& entry);

// ImageInfo without palette (the palette pointer is written as 0).
void writeImageInfo(const ImageInfo& info, uint8_t* out);
void readImageInfo(const uint8_t* in, ImageInfo& info);
// The 32-byte header block of an archived bitmap: ImageInfo without its palette pointer.
void writeBitmapHeader(const ImageInfo& info, uint8_t* out);
void readBitmapHeader(const uint8_t* in, ImageInfo& info);

void writeWaveInfo(const WaveInfo& info, uint8_t* out);
void readWaveInfo(const uint8_t* in, WaveInfo& info);

// ScriptInfo's fixed part: scene count at 4, prefix length at 12 (pointers written as 0).
void writeScriptInfo(const ScriptInfo& info, uint8_t* out);
// The two counts of a stored ScriptInfo.
void readScriptInfoCounts(const uint8_t* in, uint32_t* sceneCount, uint32_t* prefixLength);

void writeSceneRecord(const SceneRecord& scene, uint8_t* out);
void readSceneRecord(const uint8_t* in, SceneRecord& scene);

// The header block of an archived script (before scrambling): the prefix's packed and plain
// sizes, and a word that is not used.
struct ScriptHeader {
    uint32_t prefixPacked = 0;
    uint32_t prefixSize = 0;
    uint32_t reserved = 0;
};
void writeScriptHeader(const ScriptHeader& header, uint8_t* out);
ScriptHeader readScriptHeader(const uint8_t* in);

}  // namespace tov
