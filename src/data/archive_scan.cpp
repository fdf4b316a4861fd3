// Building the data index: scanning the archives of a directory with the pre-scan of scripts.
#include <optional>

#include "base/directories.h"
#include "base/host.h"
#include "base/message.h"
#include "base/name_table.h"
#include "config/preprocess.h"
#include "config/text_scan.h"
#include "data/data_index.h"
#include "data/file_lock.h"
#include "data/load_steps.h"
#include "platform/platform.h"

namespace tov {

namespace {

// Setting bit 0x20 lowers an ASCII capital ('T' 0x54 becomes 't' 0x74), so ".TOV" matches too. The
// length test keeps the tail pointer inside the name.
bool endsWithTov(const std::string& name) {
    if (name.size() < 4) return false;
    const char* tail = name.c_str() + name.size() - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 't' && (tail[2] | 0x20) == 'o' &&
           (tail[3] | 0x20) == 'v';
}

// True only when the error arose since before was taken; an error that was already set is not
// blamed on the current script.
bool newlyFatal(int32_t before) {
    return before == 0 && host().fatalError != 0;
}

}  // namespace

int DataIndex::BuildDataIndex(ScriptTables& tables, std::string_view dataDirectory) {
    ClearDataIndex();
    unreadArchives.clear();
    restoreBaseDirectory();
    // A scan that ran out of memory has reported it; what it indexed stays usable.
    (void)ScanArchives(tables, 0);
    // Archives of the data directory are added after those of the base directory. One whose file
    // name is already recorded is skipped, so the base directory's archive wins whatever the write
    // times.
    if (!dataDirectory.empty() && makeCurrent(dataDirectory)) (void)ScanArchives(tables, 0);
    // Runs once, after both scans, because an entry of a later archive can replace one of an
    // earlier archive by its newer write time.
    ResolveDuplicates();
    return 1;
}

// Reads a script's header, prefix and body, which lie one after the other, and collects passes,
// macros and scenes from them. Only lack of memory is returned as a failure; damage returns
// success so that the scan goes on.
LoadStatus DataIndex::prescanScript(ScriptTables& tables, platform::File& file, FileEntry& entry,
                                    uint64_t dataEnd) {
    entry.script = std::make_unique<ScriptInfo>();
    ScriptInfo& info = *entry.script;
    info.entry = &entry;
    const int32_t before = host().fatalError;

    // A damaged entry keeps an empty description; its load reports the damage later.
    const uint64_t headerAt = entry.offset;
    uint8_t block[kScriptHeaderSize];
    // The header must lie between the magic and the end of the data area; the file is touched only
    // once that holds.
    if (headerAt < kArchiveMagicSize || headerAt + kScriptHeaderSize > dataEnd ||
        !file.seek(headerAt) || file.read(block, sizeof block) != sizeof block) {
        return {};
    }
    // Uses the key of the owning record, so ScanArchives has to set the key and entry.owner before
    // this call.
    if (!Unscramble(entry.owner->key, block, sizeof block)) return loadFailure(LoadError::NoMemory);
    const ScriptHeader header = readScriptHeader(block);
    const uint64_t prefixAt = headerAt + kScriptHeaderSize;
    const uint64_t bodyAt = prefixAt + header.prefixPacked;
    // Both parts are checked before either is unpacked: a body that does not fit also keeps the
    // prefix's macros from being defined, and no buffer is sized from an unchecked number.
    if (CheckDataPart(entry, prefixAt, header.prefixPacked, header.prefixSize, dataEnd) !=
            EntryError::None ||
        CheckDataPart(entry, bodyAt, entry.packedSize, entry.size, dataEnd) != EntryError::None) {
        return {};
    }

    if (header.prefixSize > 0) {
        std::string prefix;
        if (readTextPart(file, entry, prefixAt, header.prefixPacked, header.prefixSize, prefix) !=
            EntryError::None) {
            return {};
        }
        stripText(prefix);
        // Copied before the calls below get the working text, so info.prefix holds the stripped
        // text just as it was read.
        info.prefix = prefix;
        definePasses(tables, prefix);
        CollectMacros(tables, prefix.data());
        if (newlyFatal(before)) return loadFailure(LoadError::NoMemory);
    }

    // The body follows the prefix, so definitions in the prefix are already in the tables when the
    // body is processed. If the body cannot be read, those definitions stay.
    std::string body;
    if (readTextPart(file, entry, bodyAt, entry.packedSize, entry.size, body) != EntryError::None) {
        return {};
    }
    stripText(body);
    definePasses(tables, body);
    CollectMacros(tables, body.data());
    BuildSceneList(info, body.c_str());
    if (newlyFatal(before)) return loadFailure(LoadError::NoMemory);
    return {};
}

// Adds one record for each new archive directly in the current directory, which the caller must
// have set; subdirectories are not entered.
LoadStatus DataIndex::ScanArchives(ScriptTables& tables, uint32_t sourceFlags) {
    const std::string directory = currentHostPath();
    if (directory.empty()) return {};
    for (const platform::DirEntry& found : platform::listDirectory(directory)) {
        if (found.directory || !endsWithTov(found.name)) continue;
        // The name must fit the record's field, or the archive could never be opened again.
        if (found.name.size() >= kFileNameSize) continue;
        bool known = false;
        for (const auto& r : records) {
            if (compareNames(r->fileName, found.name.c_str()) == 0) {
                known = true;
                break;
            }
        }
        if (known) continue;
        const std::string path = directory + "/" + found.name;
        // Taken before the archive is read: a file replaced during the scan then shows a different
        // time at the next CheckDataIndex and causes a rebuild.
        const std::optional<uint64_t> writeTime = platform::fileWriteTime(path);
        if (!writeTime) continue;

        const uint32_t index = count();
        // Appended before the archive is opened, so an unreadable one still leaves a record with
        // its name and time but no entries. CheckDataIndex can then notice when that file is
        // replaced.
        ArchiveRecord* record = AppendArchiveRecord();
        record->writeTime = *writeTime;
        record->flags = sourceFlags;
        copyNameField(record->fileName, kFileNameSize, found.name.c_str());
        copyNameField(record->directory, kDirectorySize, host().currentDirectory.c_str());

        // Declared before the file, so on every way out of this pass the file is closed before the
        // lock object goes.
        FileLock lock;
        std::unique_ptr<platform::File> file =
            platform::File::open(path, platform::File::Mode::Read);
        ArchiveDirectory tail;
        const ArchiveError error =
            file ? ReadArchiveDirectory(*file, tail) : ArchiveError::CannotOpen;
        if (error != ArchiveError::None) {
            const std::string line = found.name + ": " + archiveErrorText(error);
            writeDebugLog(line.data(), line.size());
            unreadArchives.push_back(line);
            continue;
        }
        record->key = tail.key;
        // Moved in before the loop because owner, script and index pointers refer to these
        // entries; resizing the vector later would leave them dangling.
        record->entries = std::move(tail.entries);
        for (FileEntry& entry : record->entries) {
            entry.owner = record;
            // The record's flags gather the kinds of its entries; findEntry passes over an entry
            // whose record lacks the wanted kind.
            record->flags |= entry.kind;
            entry.clearInfo();
            if (entry.loadType == load::Bitmap) entry.loadType = load::BitmapUnread;
            if (entry.loadType == load::Wave) entry.loadType = load::WaveUnread;
            if (entry.loadType == load::Script) {
                const LoadStatus scanned = prescanScript(tables, *file, entry, tail.dataEnd);
                if (!scanned) {
                    // The partly scanned record is still indexed, since BuildDataIndex ignores the
                    // failure and keeps what was found.
                    indexRecord(index, true);
                    return scanned;
                }
            }
        }
        // Hidden entries are included because ResolveDuplicates needs them in the buckets; left
        // out, they would force it to build the name table again.
        indexRecord(index, true);
    }
    return {};
}

}  // namespace tov
