// The stored form of the data index, as the system data file holds it.
#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "data/data_index.h"

namespace tov {

// Turns the whole index into one byte sequence and back. The layout is a record count, then each
// archive record followed by its entries, and each entry followed by whatever its load type calls
// for: script counts with prefix and scenes, image information with palette, or wave information.
// Nothing marks the block boundaries, so RestoreDataIndex must walk the same order and sizes as
// SerialiseDataIndex. Restoring checks each length against the bytes left and rebuilds the look-up
// on success and failure alike.
void SerialiseDataIndex(const DataIndex& index, std::vector<uint8_t>& out) {
    // Appends n bytes and returns where they start. The pointer holds only until the next growth,
    // which may move the buffer.
    auto grow = [&](size_t n) {
        out.resize(out.size() + n);
        return out.data() + out.size() - n;
    };
    putU32(grow(4), index.count());
    for (const auto& record : index.records) {
        writeArchiveRecord(*record, grow(kArchiveRecordSize));
        for (const FileEntry& entry : record->entries) {
            writeFileEntry(entry, grow(kFileEntrySize));
            switch (entry.loadType) {
                case load::Script: {
                    // An entry without its description still gets a block of default values,
                    // because the reader expects one for this load type.
                    const ScriptInfo empty;
                    const ScriptInfo& info = entry.script ? *entry.script : empty;
                    writeScriptInfo(info, grow(kScriptInfoSize));
                    out.insert(out.end(), info.prefix.begin(), info.prefix.end());
                    for (const SceneRecord& scene : info.scenes) {
                        writeSceneRecord(scene, grow(kSceneRecordSize));
                    }
                    break;
                }
                case load::Bitmap: {
                    const ImageInfo empty;
                    const ImageInfo& info = entry.image ? *entry.image : empty;
                    writeImageInfo(info, grow(kImageInfoSize));
                    // The palette's length is fixed by the count, at four bytes per colour.
                    // Missing colours are written as zero and surplus ones are left out: a count
                    // of 2 with 12 palette bytes stores 8.
                    if (info.paletteCount > 0) {
                        const size_t bytes = size_t(info.paletteCount) * 4;
                        uint8_t* at = grow(bytes);
                        std::memset(at, 0, bytes);
                        const size_t have = std::min(bytes, info.palette.size());
                        if (have) std::memcpy(at, info.palette.data(), have);
                    }
                    break;
                }
                case load::Wave: {
                    const WaveInfo empty;
                    writeWaveInfo(entry.wave ? *entry.wave : empty, grow(kWaveInfoSize));
                    break;
                }
                // Other load types, including the two unread ones, have no block behind the entry.
                default:
                    break;
            }
        }
    }
}

int RestoreDataIndex(DataIndex& index, const uint8_t* bytes, size_t length, size_t* consumed) {
    size_t at = 0;
    // Since at never exceeds length, the subtraction cannot wrap, whereas at + n could. A refused
    // request leaves the position unchanged.
    auto take = [&](size_t n) -> const uint8_t* {
        if (n > length - at) return nullptr;
        const uint8_t* p = bytes + at;
        at += n;
        return p;
    };
    // Every exit goes through here, so records restored before a failure are still indexed, and
    // consumed reports how far reading came.
    auto done = [&](int result) {
        index.reindex();
        if (consumed) *consumed = at;
        return result;
    };
    const uint8_t* p = bytes ? take(4) : nullptr;
    if (!p) return done(0);
    const uint32_t recordCount = getU32(p);
    for (uint32_t r = 0; r < recordCount; ++r) {
        if (!(p = take(kArchiveRecordSize))) return done(0);
        uint32_t entryCount = 0;
        // Read into a scratch record first, so that a record with an impossible entry count is
        // never appended.
        ArchiveRecord scratch;
        readArchiveRecord(p, scratch, &entryCount);
        // Bounds the allocation below by the data really present. The product is 64-bit:
        // 0x80000000 entries of 96 bytes would come to 0 in 32 bits and pass.
        if (uint64_t{entryCount} * kFileEntrySize > length - at) return done(0);
        ArchiveRecord* record = index.AppendArchiveRecord();
        record->writeTime = scratch.writeTime;
        record->key = scratch.key;
        record->flags = scratch.flags;
        std::memcpy(record->fileName, scratch.fileName, kFileNameSize);
        std::memcpy(record->directory, scratch.directory, kDirectorySize);
        // Sized once before the loop; growing the vector later would break the pointers that
        // script descriptions keep to their entries.
        record->entries.resize(entryCount);
        for (FileEntry& entry : record->entries) {
            if (!(p = take(kFileEntrySize))) return done(0);
            readFileEntry(p, entry);
            entry.owner = record;
            switch (entry.loadType) {
                case load::Script: {
                    if (!(p = take(kScriptInfoSize))) return done(0);
                    uint32_t sceneCount = 0, prefixLength = 0;
                    readScriptInfoCounts(p, &sceneCount, &prefixLength);
                    // The prefix is tested first so that the second subtraction cannot go below
                    // zero. Together the tests guarantee the take calls for the prefix and scenes,
                    // whose results are therefore not checked.
                    if (prefixLength > length - at ||
                        uint64_t{sceneCount} * kSceneRecordSize > length - at - prefixLength) {
                        return done(0);
                    }
                    auto info = std::make_unique<ScriptInfo>();
                    // The full stored length is consumed even when the text ends sooner: eight
                    // bytes starting with "AB" and a zero give the prefix "AB", and the scenes
                    // still begin after the eighth byte.
                    p = take(prefixLength);
                    // The prefix is a zero-terminated text; stored bytes after a zero are stale.
                    info->prefix.assign(reinterpret_cast<const char*>(p),
                                        std::find(p, p + prefixLength, 0) - p);
                    info->scenes.resize(sceneCount);
                    for (SceneRecord& scene : info->scenes)
                        readSceneRecord(take(kSceneRecordSize), scene);
                    info->entry = &entry;
                    entry.script = std::move(info);
                    break;
                }
                case load::Bitmap: {
                    if (!(p = take(kImageInfoSize))) return done(0);
                    auto info = std::make_unique<ImageInfo>();
                    readImageInfo(p, *info);
                    if (info->paletteCount > 0) {
                        const size_t paletteBytes = size_t(info->paletteCount) * 4;
                        if (!(p = take(paletteBytes))) return done(0);
                        // The buffer has room for at least three colours: a count of 2 gives 12
                        // bytes, of which 8 are copied and the rest stay zero.
                        info->palette.assign(std::max<size_t>(info->paletteCount, 3) * 4, 0);
                        std::memcpy(info->palette.data(), p, paletteBytes);
                    }
                    entry.image = std::move(info);
                    break;
                }
                case load::Wave: {
                    if (!(p = take(kWaveInfoSize))) return done(0);
                    auto info = std::make_unique<WaveInfo>();
                    readWaveInfo(p, *info);
                    entry.wave = std::move(info);
                    break;
                }
                default:
                    break;
            }
        }
    }
    return done(1);
}

}  // namespace tov
