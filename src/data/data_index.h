// The data index: every archive and loose file the game uses, found by file name alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "config/preprocess.h"
#include "config/script_tables.h"
#include "config/source_lines.h"
#include "data/archive.h"
#include "data/index_records.h"
#include "data/pooled_bytes.h"

namespace tov {

namespace platform {
class File;
}

// What LoadDataFile delivers. The bytes are in exactly one of the three holders, by load type:
// a pool buffer (archived types 0 and 1, loose type 1, bitmaps' rows and the whole RIFF file of
// waves), a heap block (a loose type 0), or the preprocessed script text (type 3). Type 2
// delivers no bytes. Everything is released when the object goes.
struct LoadedData {
    FileEntry* entry = nullptr;  // borrowed from the index
    PooledBytes pooled;
    std::unique_ptr<uint8_t[]> heap;
    uint32_t heapSize = 0;
    TextBuffer text;
    // For a script: the source line of each part of text, as the author wrote the file.
    SourceLines lines;

    const uint8_t* data() const;
    size_t size() const;
    // The description records the entry carries (null when it has none of that kind).
    const ImageInfo* image() const { return entry ? entry->image.get() : nullptr; }
    const WaveInfo* wave() const { return entry ? entry->wave.get() : nullptr; }
    const ScriptInfo* script() const { return entry ? entry->script.get() : nullptr; }
};

// What OpenDataStream gives: an open file standing where the entry's bytes begin.
struct DataStream {
    FileEntry* entry = nullptr;  // borrowed
    std::unique_ptr<platform::File> file;
};

// Why a load or stream open failed.
enum class LoadError {
    NotFound,       // in no archive and not on disk
    BadEntry,       // the archived entry is damaged: LoadFailure::entry says how
    DirectoryGone,  // the source's directory cannot be made current
    CannotRead,     // the archive or the loose file cannot be opened or read
    BadBitmap,
    BadWave,
    NoStart,  // a loose script without "#Start"
    NoMemory,
};

const char* loadErrorText(LoadError error);

// A failed load: the reason, and for a damaged or unreadable entry what the entry's checks found.
struct LoadFailure {
    LoadError error = LoadError::NotFound;
    EntryError entry = EntryError::None;

    bool operator==(const LoadFailure&) const = default;
};

using LoadResult = Result<LoadedData, LoadFailure>;

struct DataIndex;
// A failed load in words for an author (UTF-8), naming the file, and the archive and entry when
// an archived entry is damaged: what ("picture", "sound", "script") "bg01.bmp" could not be read
// and why.
std::string DescribeLoadFailure(DataIndex& index, const char* name, uint32_t kindMask,
                                const LoadFailure& failure, const char* what);
using StreamResult = Result<DataStream, LoadFailure>;

// The index. Records are held by pointer, so an entry's owner never moves; the order of records
// is the order of the look-ups: scanned archives first in scan order, then loose files in the
// order in which they were first loaded.
struct DataIndex {
    std::vector<std::unique_ptr<ArchiveRecord>> records;
    // "name: reason" of each archive that the last build could not read, so that a failure
    // that follows (a missing start script) can name it.
    std::vector<std::string> unreadArchives;

    DataIndex() = default;
    DataIndex(const DataIndex&) = delete;
    DataIndex& operator=(const DataIndex&) = delete;

    uint32_t count() const { return static_cast<uint32_t>(records.size()); }

    // Clears the index and rebuilds it from the archives of the game directory and then of the
    // data directory (a game path below the game directory; it is not created; "" means none),
    // then resolves duplicate names. Archived scripts are pre-scanned into tables. Returns 1.
    int BuildDataIndex(ScriptTables& tables, std::string_view dataDirectory);

    // Registers every "*.tov" file of the current directory (host().currentDirectory) in the
    // order the listing gives, skipping names already indexed; sourceFlags seeds each new
    // record's flags. A file without the magic, or with 0 or too many entries, stays as a record
    // without entries. Fails only when memory ran out in a pre-scan (reported to the host).
    Result<void, LoadFailure> ScanArchives(ScriptTables& tables, uint32_t sourceFlags);

    // Of every set of entries sharing a name, leaves only the one of the newest source findable
    // (the first indexed among equal times), and recomputes each record's flags.
    void ResolveDuplicates();

    // The first entry in index order whose kind shares a bit with kindMask (0: any but the
    // reserved bit) and whose name equals name (ASCII case ignored); a mask with the stream bit
    // finds only entries that carry it. Null when there is none.
    FileEntry* FindFileEntry(const char* name, uint32_t kindMask);

    // Looks the name up and loads the entry: from its archive, or from the disk ("SCRIPT" for
    // scripts, "SOUND" for waves, the data directory for the rest), adding a loose file to the
    // index at its first load. tables receives the script passes. On failure the result says why
    // (running out of memory also goes through reportOutOfMemory) and the index is left as it
    // was. Sets host().frameTimer.timingReset on success.
    LoadResult LoadDataFile(ScriptTables& tables, std::string_view dataDirectory, const char* name,
                            uint32_t kindMask);

    // Opens the entry's bytes for reading without decoding: an archived entry at its offset, a
    // loose wave at its data contents, any other loose file at its start. Fails as LoadDataFile.
    StreamResult OpenDataStream(std::string_view dataDirectory, const char* name,
                                uint32_t kindMask);

    // 0 when every indexed file still has its recorded write time, 1 when one differs, 2 when a
    // file or its directory cannot be reached (the first record that is not 0 decides).
    int CheckDataIndex() const;

    // Frees every record with its entries and description records.
    void ClearDataIndex();

    // A new zeroed record at the end of the index. Records appended directly must be followed by
    // reindex() once their entries are in place (the system data reader does this).
    ArchiveRecord* AppendArchiveRecord();

    // Rebuilds the name look-up from the records (after records or kinds were changed from
    // outside).
    void reindex();

    // For a reader that fills the entries of the record it appended last (in storage that no
    // longer moves): adds entries [first, last) of that record to the name look-up, as reindex()
    // would, while they are still in the cache.
    void indexAppendedEntries(size_t first, size_t last);
    // Makes room in the name look-up for this many more entries, so that adding them never
    // rebuilds it.
    void reserveNames(size_t entries);

  private:
    struct Position {
        uint32_t record;
        FileEntry* entry;
    };
    // The entries of one name in index order. The first is held in place, since most names have
    // one (a look-up then touches the table slot and the entry only); two or more are all in the
    // map's list number `list`.
    struct Bucket {
        Position one{};
        uint32_t n = 0;
        uint32_t list = 0;
    };
    // An open-addressing table (linear probing, at most 5/8 full) from a 64-bit hash of the
    // folded name (ASCII letters lowered) to its bucket, held in the slot itself so that a
    // look-up touches one slot and the entry. Names equal by compareNames always fold alike, so
    // a bucket holds every candidate; each is then confirmed with compareNames (which also sets
    // apart names whose hashes collide). Entries of kind 0 can never be found and are left out
    // (the resolution drops those it hides), so a shared name costs one candidate, not one per
    // archive. Slots are never removed; an emptied bucket simply holds nothing. A slot is plain
    // data (hash 0 marks a free one; no name hashes to 0), so the table is made and cleared
    // without visiting its slots one by one.
    struct NameSlot {
        uint64_t hash = 0;
        Bucket bucket;
    };
    struct NameMap {
        std::vector<NameSlot> slots;
        std::vector<std::vector<Position>> lists;
        size_t used = 0;

        Bucket* find(uint64_t hash);
        Bucket& insert(uint64_t hash);
        // Makes room for `names` names in all, so that as many inserts never rehash.
        void reserve(size_t names);
        void clear();

        void push(Bucket& bucket, Position p);
        const Position* begin(const Bucket& b) const;
        const Position* end(const Bucket& b) const { return begin(b) + b.n; }
        template <class Drop>
        void removeIf(Bucket& bucket, Drop drop);
    };
    NameMap names_;
    // True while names_ holds the hidden entries too (until the resolution drops them).
    bool complete_ = true;

    void indexRecord(uint32_t record, bool withHidden);
    void indexEntries(uint32_t record, size_t first, size_t last, bool withHidden);
    // The entries of all records.
    size_t entryCount() const;
    FileEntry* findEntry(const char* name, uint32_t kindMask, Position* at);
    LoadResult loadArchived(ScriptTables& tables, FileEntry& entry);
    // The one-file record of a loose file: a record found before is updated in place; a new
    // one is made in aside and joins the index through adoptLoose once its entry is complete.
    FileEntry& looseEntry(FileEntry* found, const char* name, uint32_t flags, uint64_t writeTime,
                          std::unique_ptr<ArchiveRecord>& aside);
    void adoptLoose(std::unique_ptr<ArchiveRecord> aside);
    LoadResult loadLoose(ScriptTables& tables, std::string_view dataDirectory, const char* name,
                         FileEntry* found);
    // Collects an archived script's definitions and macros and lists its scenes. A damaged
    // entry keeps an empty description (its load reports the damage); fails when memory ran out.
    Result<void, LoadFailure> prescanScript(ScriptTables& tables, platform::File& file,
                                            FileEntry& entry, uint64_t dataEnd);
};

// The case-folded key of a name (ASCII letters lowered, all other bytes kept).
std::string foldName(const char* name);

// The system data file's part of the index: every record with its entries and description
// records, byte for byte in the stored layout (record count, then per record its 388 bytes, and
// per entry its 96 bytes followed by its description by load type). Appended to out.
void SerialiseDataIndex(const DataIndex& index, std::vector<uint8_t>& out);

// Reads what SerialiseDataIndex wrote from bytes, appending records to index (records read
// before a damaged spot stay in the index: the caller rebuilds it then). *consumed receives the
// bytes used. Returns 1 on success, 0 when the bytes are short or inconsistent. Every count is
// checked against the bytes that remain before anything is allocated for it.
int RestoreDataIndex(DataIndex& index, const uint8_t* bytes, size_t length, size_t* consumed);

}  // namespace tov
