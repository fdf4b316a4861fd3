// The stored form of the data index, as the system data file holds it.
#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "data/data_index.h"

namespace tov {

namespace {

// The stored bytes, taken in order; a take that does not fit gets null and takes nothing.
struct Reader {
    const uint8_t* bytes;
    size_t length;
    size_t at = 0;

    bool fits(uint64_t n) const { return n <= length - at; }
    const uint8_t* operator()(size_t n) {
        if (!fits(n)) return nullptr;
        const uint8_t* p = bytes + at;
        at += n;
        return p;
    }
};

// One entry and its description record; false when the bytes are short or inconsistent.
bool restoreEntry(FileEntry& entry, ArchiveRecord& record, Reader& take) {
    const uint8_t* p = take(kFileEntrySize);
    if (!p) return false;
    readFileEntry(p, entry);
    entry.owner = &record;
    switch (entry.loadType) {
        case load::Script: {
            if (!(p = take(kScriptInfoSize))) return false;
            uint32_t sceneCount = 0, prefixLength = 0;
            readScriptInfoCounts(p, &sceneCount, &prefixLength);
            if (!take.fits(prefixLength) ||
                uint64_t{sceneCount} * kSceneRecordSize > take.length - take.at - prefixLength) {
                return false;
            }
            const uint8_t* prefix = take(prefixLength);
            auto info = std::make_unique<ScriptInfo>();
            // The prefix is a zero-terminated text; stored bytes after a zero are stale.
            info->prefix.assign(reinterpret_cast<const char*>(prefix),
                                std::find(prefix, prefix + prefixLength, 0) - prefix);
            info->scenes.resize(sceneCount);
            for (SceneRecord& scene : info->scenes) readSceneRecord(take(kSceneRecordSize), scene);
            info->entry = &entry;
            entry.script = std::move(info);
            return true;
        }
        case load::Bitmap: {
            if (!(p = take(kImageInfoSize))) return false;
            auto info = std::make_unique<ImageInfo>();
            readImageInfo(p, *info);
            if (info->paletteCount > 0) {
                const size_t paletteBytes = size_t(info->paletteCount) * 4;
                if (!(p = take(paletteBytes))) return false;
                info->palette.assign(std::max<size_t>(info->paletteCount, 3) * 4, 0);
                std::memcpy(info->palette.data(), p, paletteBytes);
            }
            entry.image = std::move(info);
            return true;
        }
        case load::Wave: {
            if (!(p = take(kWaveInfoSize))) return false;
            auto info = std::make_unique<WaveInfo>();
            readWaveInfo(p, *info);
            entry.wave = std::move(info);
            return true;
        }
        default:
            return true;
    }
}

}  // namespace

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
    Reader take{bytes, length};
    // The entries join the look-up batch by batch as they are read; a damaged file has its whole
    // index looked up afresh, the part read before the damage as reindex() takes it.
    auto done = [&](int result) {
        if (result == 0) index.reindex();
        if (consumed) *consumed = take.at;
        return result;
    };
    index.reindex();
    const uint8_t* p = bytes ? take(4) : nullptr;
    if (!p) return done(0);
    const uint32_t recordCount = getU32(p);
    for (uint32_t r = 0; r < recordCount; ++r) {
        if (!(p = take(kArchiveRecordSize))) return done(0);
        uint32_t entryCount = 0;
        ArchiveRecord scratch;
        readArchiveRecord(p, scratch, &entryCount);
        if (!take.fits(uint64_t{entryCount} * kFileEntrySize)) return done(0);
        ArchiveRecord* record = index.AppendArchiveRecord();
        record->writeTime = scratch.writeTime;
        record->key = scratch.key;
        record->flags = scratch.flags;
        std::memcpy(record->fileName, scratch.fileName, kFileNameSize);
        std::memcpy(record->directory, scratch.directory, kDirectorySize);
        // Each entry is made where it is read, while its memory is in the cache (the vector
        // never grows past the count, so the look-up's pointers into it stay valid). A damaged
        // entry leaves the rest of the count as empty entries, as a record of that size has.
        std::vector<FileEntry>& entries = record->entries;
        entries.reserve(entryCount);
        index.reserveNames(entryCount);
        constexpr size_t kBatch = 256;
        for (size_t first = 0; first < entryCount; first += kBatch) {
            const size_t last = std::min<size_t>(entryCount, first + kBatch);
            for (size_t k = first; k < last; ++k) {
                if (!restoreEntry(entries.emplace_back(), *record, take)) {
                    entries.resize(entryCount);
                    return done(0);
                }
            }
            index.indexAppendedEntries(first, last);
        }
    }
    return done(1);
}

}  // namespace tov
