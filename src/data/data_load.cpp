// Loading a data file: the archived or loose file found, read by the loader of its load type.
#include <cstring>

#include "base/directories.h"
#include "base/host.h"
#include "data/data_index.h"
#include "data/loaders.h"
#include "platform/platform.h"

namespace tov {

// Loads a data file by name and keeps the index in step with it. LoadDataFile looks the name up
// and goes one of two ways: an entry held in an archive is checked and read by its load type's
// archived loader, and anything else is read from disk and then recorded as a one-entry loose
// record. Both ways first change the current directory, since paths are resolved against it, and
// both return a result that points at the index entry. The error texts serve DescribeLoadFailure,
// which looks the name up again to tell a damaged archive entry from an ordinary failure.
const char* loadErrorText(LoadError error) {
    switch (error) {
        case LoadError::NotFound:
            return "the file is in no archive and not on disk";
        case LoadError::BadEntry:
            return "the archived entry is damaged";
        case LoadError::DirectoryGone:
            return "the directory of the file's source cannot be reached";
        case LoadError::CannotRead:
            return "the file cannot be opened or read";
        case LoadError::BadBitmap:
            return "the file is not a bitmap this engine reads";
        case LoadError::BadWave:
            return "the file is not a RIFF WAVE file this engine reads";
        case LoadError::NoStart:
            return "the script has no #Start";
        case LoadError::NoMemory:
            return "out of memory";
    }
    return "unknown load error";
}

// A null name is shown as empty text and skips the look-up. The archive form of the message needs
// both an owner that is not loose and an error that concerns the bytes read; NotFound,
// DirectoryGone, NoStart and NoMemory take the general form even for an archived file. The
// caller's word in what appears only in that general form.
std::string DescribeLoadFailure(DataIndex& index, const char* name, uint32_t kindMask,
                                const LoadFailure& failure, const char* what) {
    const std::string shown = platform::sjisToUtf8(name ? name : "");
    const FileEntry* entry = name ? index.FindFileEntry(name, kindMask) : nullptr;
    const ArchiveRecord* owner = entry ? entry->owner : nullptr;
    if (owner && !(owner->flags & kind::Loose) &&
        (failure.error == LoadError::BadEntry || failure.error == LoadError::CannotRead ||
         failure.error == LoadError::BadBitmap || failure.error == LoadError::BadWave)) {
        std::string out = "archive \"" + platform::sjisToUtf8(owner->fileName) + "\": entry \"" +
                          shown + "\" damaged";
        // The entry error is the more exact reason, so it is preferred when one was set.
        if (failure.entry != EntryError::None)
            out += std::string(" (") + entryErrorText(failure.entry) + ")";
        else
            out += std::string(" (") + loadErrorText(failure.error) + ")";
        return out;
    }
    return std::string("cannot read ") + what + " \"" + shown +
           "\": " + loadErrorText(failure.error);
}

// The bytes come from the first holder that is filled: pooled, heap, then text. size() must test
// in the same order, or pointer and length would describe different buffers. With nothing held, or
// an empty text, the result is null with size 0.
const uint8_t* LoadedData::data() const {
    if (pooled) return pooled.data();
    if (heap) return heap.get();
    if (!text.empty()) return reinterpret_cast<const uint8_t*>(text.data());
    return nullptr;
}

size_t LoadedData::size() const {
    if (pooled) return pooled.size();
    if (heap) return heapSize;
    return text.size();
}

// An archived entry is final: if reading it fails, the error is returned and no loose file is
// tried. A loose entry is read from disk again and passed on so that its record can be updated.
LoadResult DataIndex::LoadDataFile(ScriptTables& tables, std::string_view dataDirectory,
                                   const char* name, uint32_t kindMask) {
    FileEntry* entry = FindFileEntry(name, kindMask);
    if (entry != nullptr && (entry->kind & kind::Loose) == 0) return loadArchived(tables, *entry);
    return loadLoose(tables, dataDirectory, name, entry);
}

LoadResult DataIndex::loadArchived(ScriptTables& tables, FileEntry& entry) {
    // Stored data is not packed, so its two sizes must agree. The ring size is cleared in the
    // index entry itself, matching the rule that 0 means stored.
    if (isStored(entry)) {
        if (entry.packedSize != entry.size) return entryFailure(EntryError::StoredSizeMismatch);
        entry.ringSize = 0;
    }
    ArchiveRecord& record = *entry.owner;
    if (!makeCurrent(record.directory)) return loadFailure(LoadError::DirectoryGone);
    const platform::Resolved path = resolveInCurrent(record.fileName, true);
    if (path.error != platform::PathError::None) return loadFailure(LoadError::CannotRead);

    ArchivedLoad load{tables, entry, 0, {}, {}, {}};
    // The lock is taken before the archive is opened and lives in load, so each early return below
    // releases it along with the file.
    load.lock.emplace();
    load.file = platform::File::open(path.path, platform::File::Mode::Read);
    if (!load.file) return loadFailure(LoadError::CannotRead);
    const std::optional<uint64_t> dataEnd = dataEndOf(*load.file, record.entryCount());
    if (!dataEnd) return entryFailure(EntryError::OutsideArchive);
    load.dataEnd = *dataEnd;
    // Widening to 64 bits keeps the bounds check from wrapping: offset 0xFFFFFFF0 plus a 32-byte
    // header block would become 0x10 in 32 bits and pass as small. An offset inside the archive's
    // magic is refused too.
    const uint64_t offset = entry.offset;
    if (offset < kArchiveMagicSize || offset + headerBlockSize(entry.loadType) > *dataEnd) {
        return entryFailure(EntryError::OutsideArchive);
    }
    const Loader& loader = loaderFor(entry.loadType);
    // A load type without an archived loader is no error; the result then carries just the entry.
    if (loader.archived) TOV_TRY(loader.archived(load));
    load.out.entry = &entry;
    setTimingReset();
    return std::move(load.out);
}

// Nothing in the index changes until the loader has succeeded, so a failed reload leaves the
// earlier record as it was.
LoadResult DataIndex::loadLoose(ScriptTables& tables, std::string_view dataDirectory,
                                const char* name, FileEntry* found) {
    // A name that does not fit the entry's field could not be found again.
    if (name == nullptr || std::strlen(name) >= kFileNameSize) {
        return loadFailure(LoadError::NotFound);
    }
    const uint32_t nameKind = KindOfName(name);
    const uint32_t loadType = LoadTypeOfKind(nameKind);
    const Loader& loader = loaderFor(loadType);
    // A loader's own directory takes precedence over the caller's data directory. The change must
    // come before isLooseFile and the path resolution, which work from the current directory.
    const bool reached =
        loader.looseDirectory ? makeCurrent(loader.looseDirectory) : makeCurrent(dataDirectory);
    if (!reached) return loadFailure(LoadError::NotFound);
    // A missing file is the caller's to report: the readers' own boxes are for files that exist
    // but cannot be read.
    if (!isLooseFile(name)) return loadFailure(LoadError::NotFound);

    // The kind starts from the name, but the entry later takes load.kind, so a loader can refine
    // it.
    LooseLoad load{tables, name, found, nameKind | kind::Loose, {}, 0, 0, 0, {}, {}, {}};
    if (loader.loose) TOV_TRY(loader.loose(load));
    const platform::Resolved path = resolveInCurrent(name, true);
    // A write time that cannot be had is recorded as 0 and does not fail the load.
    const uint64_t writeTime = path.error == platform::PathError::None
                                   ? platform::fileWriteTime(path.path).value_or(0)
                                   : 0;

    // The load succeeded: record it. A file loaded again updates its own record in place.
    std::unique_ptr<ArchiveRecord> aside;
    FileEntry& entry = looseEntry(found, name, nameKind | kind::Loose, writeTime, aside);
    entry.kind = load.kind;
    entry.loadType = loadType;
    entry.packedSize = load.packedSize;
    entry.size = load.size;
    entry.offset = load.offset;
    if (load.script) {
        entry.script = std::move(load.script);
        entry.script->entry = &entry;
    } else if (load.image) {
        adoptInfo(entry.image, std::move(load.image));
    } else if (load.wave) {
        adoptInfo(entry.wave, std::move(load.wave));
    } else {
        entry.clearInfo();
    }
    adoptLoose(std::move(aside));
    load.out.entry = &entry;
    setTimingReset();
    return std::move(load.out);
}

// Reuses the record of a found entry, or builds a new one in aside that the index does not know
// yet. A loose record has exactly one entry, hence entries[0]. The directory is copied from the
// host's current one, so the caller must have made the file's directory current beforehand.
FileEntry& DataIndex::looseEntry(FileEntry* found, const char* name, uint32_t flags,
                                 uint64_t writeTime, std::unique_ptr<ArchiveRecord>& aside) {
    ArchiveRecord* record = found ? found->owner : nullptr;
    if (record == nullptr) {
        aside = std::make_unique<ArchiveRecord>();
        aside->entries.resize(1);
        record = aside.get();
    }
    FileEntry& entry = record->entries[0];
    record->writeTime = writeTime;
    record->flags = flags;
    copyNameField(record->fileName, kFileNameSize, name);
    copyNameField(record->directory, kDirectorySize, host().currentDirectory.c_str());
    copyNameField(entry.name, kFileNameSize, name);
    entry.owner = record;
    return entry;
}

// Called after the entry is filled in, so that indexing sees its final fields. Only the owning
// pointer moves; the record stays at its address, and references to its entry remain valid. An
// empty pointer means an existing record was updated in place.
void DataIndex::adoptLoose(std::unique_ptr<ArchiveRecord> aside) {
    if (!aside) return;
    records.push_back(std::move(aside));
    indexRecord(count() - 1, false);
}

}  // namespace tov
