// Opening a data file as a stream: the entry's bytes read in place, without decoding.
#include <algorithm>
#include <cstring>

#include "base/directories.h"
#include "data/data_index.h"
#include "data/file_lock.h"
#include "data/load_steps.h"
#include "data/wave.h"
#include "platform/platform.h"

namespace tov {

// Opens a data file for reading its bytes as they lie, and returns the open file together with its
// index entry. An archived entry is opened through its archive and positioned at the entry's
// offset. Any other name is opened from disk, measured or parsed as a wave, and then recorded
// through looseEntry and adoptLoose, so a failure on the way leaves the index untouched.
StreamResult DataIndex::OpenDataStream(std::string_view dataDirectory, const char* name,
                                       uint32_t kindMask) {
    DataStream result;
    FileEntry* found = FindFileEntry(name, kindMask);
    if (found != nullptr && (found->kind & kind::Loose) == 0) {
        if (!makeCurrent(found->owner->directory)) {
            return loadFailure(LoadError::DirectoryGone);
        }
        const platform::Resolved path = resolveInCurrent(found->owner->fileName, true);
        std::unique_ptr<platform::File> file;
        {
            // The lock covers just the open and the seek and is given back before the stream is
            // returned. A failed seek drops the file, so it is reported like a failed open.
            FileLock lock;
            if (path.error == platform::PathError::None) {
                file = platform::File::open(path.path, platform::File::Mode::Read);
            }
            if (file && !file->seek(found->offset)) file.reset();
        }
        if (!file) {
            return loadFailure(LoadError::CannotRead);
        }
        result.entry = found;
        result.file = std::move(file);
        setTimingReset();
        return result;
    }

    if (name == nullptr || std::strlen(name) >= kFileNameSize) {
        return loadFailure(LoadError::NotFound);
    }
    // The stream bit is taken from the caller's mask, as no extension yields it. For "a.ogg" with
    // MusicMask the kind is 0x400000 | 0x20000000 = 0x20400000, and the load type is still
    // Encoded.
    const uint32_t nameKind = KindOfName(name) | (kindMask & kind::Stream);
    const uint32_t loadType = LoadTypeOfKind(nameKind);
    uint32_t entryKind = nameKind | kind::Loose;
    const bool isWave = loadType == load::Wave;
    // Waves are looked for in SOUND whatever data directory the caller gave.
    if (isWave ? !makeCurrent("SOUND") : !makeCurrent(dataDirectory)) {
        return loadFailure(LoadError::NotFound);
    }
    const platform::Resolved path = resolveInCurrent(name, true);
    if (!isLooseFile(name)) {
        return loadFailure(LoadError::NotFound);
    }
    const uint64_t writeTime = platform::fileWriteTime(path.path).value_or(0);
    std::unique_ptr<platform::File> file =
        platform::File::open(path.path, platform::File::Mode::Read);
    if (!file) {
        return loadFailure(LoadError::CannotRead);
    }
    uint32_t packedSize = 0, offset = 0;
    std::unique_ptr<WaveInfo> wave;
    // For a wave the entry describes the sample data inside the file, not the whole file: offset
    // and size come from its header.
    if (isWave) {
        wave = std::make_unique<WaveInfo>();
        if (ReadWaveHeader(*file, *wave) != WaveError::None) {
            return loadFailure(LoadError::BadWave);
        }
        setWaveBits(entryKind, *wave);
        packedSize = wave->dataSize;
        offset = wave->dataOffset;
    } else {
        const std::optional<uint64_t> length = file->size();
        if (!length || !file->seek(0)) {
            return loadFailure(LoadError::CannotRead);
        }
        // The entry's sizes are 32-bit, so a longer file is recorded as 0xFFFFFFFF instead of a
        // wrapped length.
        packedSize = static_cast<uint32_t>(std::min<uint64_t>(*length, 0xFFFFFFFFu));
    }

    std::unique_ptr<ArchiveRecord> aside;
    FileEntry& entry = looseEntry(found, name, nameKind | kind::Loose, writeTime, aside);
    entry.kind = entryKind;
    entry.loadType = loadType;
    // Nothing is unpacked in a stream, so both sizes are the same.
    entry.packedSize = entry.size = packedSize;
    entry.offset = offset;
    if (wave) {
        adoptInfo(entry.wave, std::move(wave));
    } else {
        entry.clearInfo();
    }
    // A new record joins the index only now, with its entry complete; result.entry stays valid
    // because the record itself does not move.
    adoptLoose(std::move(aside));
    result.entry = &entry;
    result.file = std::move(file);
    setTimingReset();
    return result;
}

}  // namespace tov
