// The data index: scanning archives, resolving duplicates, look-ups, loads and stream opens.
#include "data/data_index.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/directories.h"
#include "base/host.h"
#include "base/message.h"
#include "base/name_table.h"
#include "config/text_scan.h"
#include "data/byte_order.h"
#include "data/file_lock.h"
#include "data/lzss.h"
#include "platform/platform.h"

namespace tov {

namespace {

constexpr uint32_t kAnyKind = 0xFFFFFFFD;

// Writes the folded form of name into buffer (which holds size bytes) and returns a view of it;
// longer names fold into spill.
std::string_view foldInto(const char* name, char* buffer, size_t size, std::string& spill) {
    const size_t n = std::strlen(name);
    char* out = buffer;
    if (n > size) {
        spill.resize(n);
        out = spill.data();
    }
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::string_view(out, n);
}

// The engine's current directory as a host path; empty when it cannot be reached.
std::string currentHostPath() {
    const Host& h = host();
    if (h.currentDirectory.empty()) return h.baseDirectory;
    const platform::Resolved r =
        platform::resolveGamePath(h.baseDirectory, "", h.currentDirectory, true);
    return r.error == platform::PathError::None ? r.path : std::string();
}

// Makes a game directory current: "" is the game directory itself.
bool makeCurrent(std::string_view directory) {
    if (directory.empty()) {
        restoreBaseDirectory();
        return true;
    }
    return selectSubdirectory(std::string(directory).c_str(), 0) != 0;
}

bool endsWithTov(const std::string& name) {
    if (name.size() < 4) return false;
    const char* tail = name.c_str() + name.size() - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 't' && (tail[2] | 0x20) == 'o' &&
           (tail[3] | 0x20) == 'v';
}

void copyName(char* field, size_t size, const char* name) {
    putName(reinterpret_cast<uint8_t*>(field), size, name);
}

// The data area of an open archive: everything before its key, for an index of count entries.
std::optional<uint64_t> dataEndOf(platform::File& file, uint32_t count) {
    const std::optional<uint64_t> length = file.size();
    const uint64_t tail = kScrambleKeySize + uint64_t{count} * kFileEntrySize + kArchiveCountSize;
    if (!length || *length < tail + kArchiveMagicSize) return std::nullopt;
    return *length - tail;
}

// Reads a data part into destination (room for size bytes): raw when stored, else LZSS.
EntryError readDataPart(platform::File& file, const FileEntry& entry, uint64_t start,
                        uint32_t packed, uint32_t size, uint8_t* destination) {
    if (!file.seek(start)) return EntryError::ReadFailed;
    if (isStored(entry)) {
        return file.read(destination, size) == size ? EntryError::None : EntryError::ShortData;
    }
    PooledBytes source = PooledBytes::acquire(packed);
    if (!source || source.size() != packed) return EntryError::NoMemory;
    const size_t got = file.read(source.data(), packed);
    const size_t produced =
        LzssDecode(destination, size, got, source.data(), entry.ringSize, entry.maxMatch);
    return produced == size ? EntryError::None : EntryError::ShortData;
}

// Same, into a text (the script passes need a growable, zero-terminated buffer).
EntryError readTextPart(platform::File& file, const FileEntry& entry, uint64_t start,
                        uint32_t packed, uint32_t size, std::string& text) {
    text.assign(size, '\0');
    return readDataPart(file, entry, start, packed, size, reinterpret_cast<uint8_t*>(text.data()));
}

void stripText(std::string& text) {
    text.resize(stripComments(text.data()));
}

// The define passes every loader runs on a text: collect, then substitute twice.
bool definePasses(ScriptTables& tables, std::string& text) {
    const bool collected = CollectDefines(tables, text.data()) != 0;
    text.resize(std::strlen(text.c_str()));
    return collected && SubstituteDefines(tables, text) && SubstituteDefines(tables, text);
}

bool newlyFatal(int32_t before) {
    return before == 0 && host().fatalError != 0;
}

// A name that resolves to a regular file of the current directory (an empty name would name the
// directory itself).
bool isLooseFile(const char* name) {
    if (name == nullptr || name[0] == 0) return false;
    const platform::Resolved path = resolveInCurrent(name, true);
    return path.error == platform::PathError::None && !platform::isDirectory(path.path);
}

void setTimingReset() {
    host().frameTimer.timingReset = 1;
}

void setWaveBits(uint32_t& kindBits, const WaveInfo& wave) {
    kindBits &= ~(kind::Wave | kind::WaveAdpcm);
    kindBits |= wave.formatTag() == kWaveFormatAdpcm ? kind::WaveAdpcm : kind::Wave;
}

// Keeps the entry's description record where it is when it has one (sprites and sounds may hold
// it), taking the new contents.
template <class Info>
void adoptInfo(std::unique_ptr<Info>& held, std::unique_ptr<Info> fresh) {
    if (held) {
        *held = std::move(*fresh);
    } else {
        held = std::move(fresh);
    }
}

}  // namespace

std::string foldName(const char* name) {
    if (name == nullptr) return {};
    char buffer[128];
    std::string spill;
    return std::string(foldInto(name, buffer, sizeof buffer, spill));
}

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

// ---------------------------------------------------------------------------------------------
// Records and the name look-up.

namespace {
uint64_t nameHash(std::string_view folded) {
    return std::hash<std::string_view>{}(folded);
}
}  // namespace

void DataIndex::Bucket::push(Position p) {
    if (n == 0) {
        one = p;
    } else {
        if (n == 1) many.push_back(one);
        many.push_back(p);
    }
    ++n;
}

DataIndex::Bucket* DataIndex::NameMap::find(uint64_t hash) {
    if (slots.empty()) return nullptr;
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        NameSlot& slot = slots[i];
        if (!slot.used) return nullptr;
        if (slot.hash == hash) return &slot.bucket;
    }
}

DataIndex::Bucket& DataIndex::NameMap::insert(uint64_t hash) {
    if ((used + 1) * 2 > slots.size()) reserve(used + 1);
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        NameSlot& slot = slots[i];
        if (!slot.used) {
            slot.used = true;
            slot.hash = hash;
            ++used;
            return slot.bucket;
        }
        if (slot.hash == hash) return slot.bucket;
    }
}

void DataIndex::NameMap::reserve(size_t names) {
    size_t size = slots.empty() ? 64 : slots.size();
    while (size < names * 2) size *= 2;
    if (size == slots.size()) return;
    std::vector<NameSlot> old(size);
    old.swap(slots);
    const size_t mask = size - 1;
    for (NameSlot& from : old) {
        if (!from.used) continue;
        size_t i = from.hash & mask;
        while (slots[i].used) i = (i + 1) & mask;
        slots[i] = std::move(from);
    }
}

void DataIndex::NameMap::clear() {
    slots.clear();
    used = 0;
}

template <class Drop>
void DataIndex::Bucket::removeIf(Drop drop) {
    if (n <= 1) {
        if (n == 1 && drop(one)) n = 0;
        return;
    }
    many.erase(std::remove_if(many.begin(), many.end(), drop), many.end());
    n = static_cast<uint32_t>(many.size());
    if (n == 1) {
        one = many[0];
        many.clear();
    }
}

ArchiveRecord* DataIndex::AppendArchiveRecord() {
    records.push_back(std::make_unique<ArchiveRecord>());
    return records.back().get();
}

void DataIndex::ClearDataIndex() {
    records.clear();
    names_.clear();
    complete_ = true;
}

void DataIndex::indexRecord(uint32_t record, bool withHidden) {
    ArchiveRecord& r = *records[record];
    char buffer[128];
    std::string spill;
    for (FileEntry& entry : r.entries) {
        entry.owner = &r;
        if (entry.kind == 0 && !withHidden) {
            complete_ = false;
            continue;
        }
        names_.insert(nameHash(foldInto(entry.name, buffer, sizeof buffer, spill)))
            .push(Position{record, &entry});
    }
}

void DataIndex::reindex() {
    names_.clear();
    complete_ = true;
    for (uint32_t i = 0; i < count(); ++i) indexRecord(i, false);
}

FileEntry* DataIndex::findEntry(const char* name, uint32_t kindMask, Position* at) {
    if (name == nullptr) return nullptr;
    const uint32_t m = kindMask != 0 ? kindMask : kAnyKind;
    // The stream test takes the caller's mask: taken from the widened mask, a request for any
    // kind would find only stream entries.
    const uint32_t s = (kindMask & kind::Stream) != 0 ? kind::Stream : kAnyKind;
    char buffer[128];
    std::string spill;
    const Bucket* bucket = names_.find(nameHash(foldInto(name, buffer, sizeof buffer, spill)));
    if (bucket == nullptr) return nullptr;
    for (const Position& p : *bucket) {
        FileEntry& e = *p.entry;
        if ((e.kind & m & s) == 0 || compareNames(e.name, name) != 0) continue;
        if ((e.owner->flags & m & s) != 0) {
            if (at) *at = p;
            return &e;
        }
    }
    return nullptr;
}

FileEntry* DataIndex::FindFileEntry(const char* name, uint32_t kindMask) {
    return findEntry(name, kindMask, nullptr);
}

void DataIndex::ResolveDuplicates() {
    // The rule walks every entry in index order, a hidden one (kind 0) as holder too: the
    // buckets must hold every entry while it runs.
    if (!complete_) {
        names_.clear();
        for (uint32_t i = 0; i < count(); ++i) indexRecord(i, true);
    }
    // Only entries that share a bucket can affect each other, and a bucket keeps index order,
    // so walking each bucket gives what walking the whole index would.
    for (NameSlot& slot : names_.slots) {
        Bucket& list = slot.bucket;
        if (list.n > 1) {
            for (const Position* at = list.begin(); at != list.end(); ++at) {
                FileEntry* holder = at->entry;
                uint64_t holderTime = records[at->record]->writeTime;
                // Entries of the same record never compete: start at the next record.
                const Position* later = std::upper_bound(
                    at + 1, list.end(), at->record,
                    [](uint32_t value, const Position& p) { return value < p.record; });
                for (; later != list.end(); ++later) {
                    FileEntry& candidate = *later->entry;
                    if (candidate.kind == 0 || compareNames(candidate.name, at->entry->name) != 0) {
                        continue;
                    }
                    const uint64_t time = records[later->record]->writeTime;
                    if (time > holderTime) {
                        holder->kind = 0;
                        holder = &candidate;
                        holderTime = time;
                    } else {
                        candidate.kind = 0;
                    }
                }
            }
        }
        list.removeIf([](const Position& p) { return p.entry->kind == 0; });
    }
    complete_ = false;
    for (const auto& record : records) {
        record->flags &= kind::Reserved;
        for (const FileEntry& entry : record->entries) record->flags |= entry.kind;
    }
}

// ---------------------------------------------------------------------------------------------
// Building.

int DataIndex::BuildDataIndex(ScriptTables& tables, std::string_view dataDirectory) {
    ClearDataIndex();
    restoreBaseDirectory();
    ScanArchives(tables, 0);
    if (!dataDirectory.empty() && makeCurrent(dataDirectory)) ScanArchives(tables, 0);
    ResolveDuplicates();
    return 1;
}

int DataIndex::prescanScript(ScriptTables& tables, platform::File& file, FileEntry& entry,
                             uint64_t dataEnd) {
    entry.script = std::make_unique<ScriptInfo>();
    ScriptInfo& info = *entry.script;
    info.entry = &entry;
    const int32_t before = host().fatalError;

    // A damaged entry keeps an empty description; its load reports the damage later.
    const uint64_t headerAt = entry.offset;
    uint8_t block[kScriptHeaderSize];
    if (headerAt < kArchiveMagicSize || headerAt + kScriptHeaderSize > dataEnd ||
        !file.seek(headerAt) || file.read(block, sizeof block) != sizeof block) {
        return 1;
    }
    if (!Unscramble(entry.owner->key, block, sizeof block)) return 0;
    const ScriptHeader header = readScriptHeader(block);
    const uint64_t prefixAt = headerAt + kScriptHeaderSize;
    const uint64_t bodyAt = prefixAt + header.prefixPacked;
    if (CheckDataPart(entry, prefixAt, header.prefixPacked, header.prefixSize, dataEnd) !=
            EntryError::None ||
        CheckDataPart(entry, bodyAt, entry.packedSize, entry.size, dataEnd) != EntryError::None) {
        return 1;
    }

    if (header.prefixSize > 0) {
        std::string prefix;
        if (readTextPart(file, entry, prefixAt, header.prefixPacked, header.prefixSize, prefix) !=
            EntryError::None) {
            return 1;
        }
        stripText(prefix);
        info.prefix = prefix;
        definePasses(tables, prefix);
        CollectMacros(tables, prefix.data());
        if (newlyFatal(before)) return 0;
    }

    std::string body;
    if (readTextPart(file, entry, bodyAt, entry.packedSize, entry.size, body) != EntryError::None) {
        return 1;
    }
    stripText(body);
    definePasses(tables, body);
    CollectMacros(tables, body.data());
    BuildSceneList(info, body.c_str());
    return newlyFatal(before) ? 0 : 1;
}

int DataIndex::ScanArchives(ScriptTables& tables, uint32_t sourceFlags) {
    const std::string directory = currentHostPath();
    if (directory.empty()) return 1;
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
        const std::optional<uint64_t> writeTime = platform::fileWriteTime(path);
        if (!writeTime) continue;

        const uint32_t index = count();
        ArchiveRecord* record = AppendArchiveRecord();
        record->writeTime = *writeTime;
        record->flags = sourceFlags;
        copyName(record->fileName, kFileNameSize, found.name.c_str());
        copyName(record->directory, kDirectorySize, host().currentDirectory.c_str());

        FileLock lock;
        std::unique_ptr<platform::File> file =
            platform::File::open(path, platform::File::Mode::Read);
        if (!file) continue;
        ArchiveDirectory tail;
        if (ReadArchiveDirectory(*file, tail) != ArchiveError::None) continue;
        record->key = tail.key;
        record->entries = std::move(tail.entries);
        names_.reserve(names_.used + record->entries.size());
        for (FileEntry& entry : record->entries) {
            entry.owner = record;
            record->flags |= entry.kind;
            entry.clearInfo();
            if (entry.loadType == load::Bitmap) entry.loadType = load::BitmapUnread;
            if (entry.loadType == load::Wave) entry.loadType = load::WaveUnread;
            if (entry.loadType == load::Script &&
                !prescanScript(tables, *file, entry, tail.dataEnd)) {
                indexRecord(index, true);
                return 0;
            }
        }
        indexRecord(index, true);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Loading.

LoadedData DataIndex::fail(LoadError error, EntryError entryError) {
    if (error == LoadError::NoMemory) host().fatalError = 1;
    lastError = error;
    lastEntryError = entryError;
    return LoadedData{};
}

LoadedData DataIndex::LoadDataFile(ScriptTables& tables, std::string_view dataDirectory,
                                   const char* name, uint32_t kindMask) {
    lastError = LoadError::None;
    lastEntryError = EntryError::None;
    FileEntry* entry = FindFileEntry(name, kindMask);
    if (entry != nullptr && (entry->kind & kind::Loose) == 0) return loadArchived(tables, *entry);
    return loadLoose(tables, dataDirectory, name, entry);
}

LoadedData DataIndex::loadArchived(ScriptTables& tables, FileEntry& entry) {
    if (isStored(entry)) {
        if (entry.packedSize != entry.size) {
            return fail(LoadError::BadEntry, EntryError::StoredSizeMismatch);
        }
        entry.ringSize = 0;
    }
    ArchiveRecord& record = *entry.owner;
    if (!makeCurrent(record.directory)) return fail(LoadError::DirectoryGone);
    const platform::Resolved path = resolveInCurrent(record.fileName, true);
    if (path.error != platform::PathError::None) return fail(LoadError::CannotRead);

    LoadedData result;
    // Held while the archive is read; the script passes after the reading run without it.
    std::optional<FileLock> lock;
    lock.emplace();
    std::unique_ptr<platform::File> file =
        platform::File::open(path.path, platform::File::Mode::Read);
    if (!file) return fail(LoadError::CannotRead);
    const std::optional<uint64_t> dataEnd = dataEndOf(*file, record.entryCount());
    if (!dataEnd) return fail(LoadError::BadEntry, EntryError::OutsideArchive);
    const uint64_t offset = entry.offset;
    const uint32_t header = headerBlockSize(entry.loadType);
    if (offset < kArchiveMagicSize || offset + header > *dataEnd) {
        return fail(LoadError::BadEntry, EntryError::OutsideArchive);
    }
    auto check = [&](uint64_t start, uint64_t packed, uint64_t size) {
        return CheckDataPart(entry, start, packed, size, *dataEnd);
    };
    auto readPooled = [&](uint64_t start) {
        EntryError error = check(start, entry.packedSize, entry.size);
        if (error != EntryError::None) return error;
        result.pooled = PooledBytes::acquire(entry.size);
        if (!result.pooled || result.pooled.size() != entry.size) return EntryError::NoMemory;
        return readDataPart(*file, entry, start, entry.packedSize, entry.size,
                            result.pooled.data());
    };
    auto finishWith = [&](EntryError error) {
        if (error != EntryError::None) {
            return fail(error == EntryError::NoMemory ? LoadError::NoMemory : LoadError::BadEntry,
                        error);
        }
        result.entry = &entry;
        setTimingReset();
        return std::move(result);
    };

    switch (entry.loadType) {
        case load::Raw:
        case load::Encoded:
            return finishWith(readPooled(offset));

        case load::Script: {
            uint8_t block[kScriptHeaderSize];
            if (!file->seek(offset) || file->read(block, sizeof block) != sizeof block) {
                return fail(LoadError::CannotRead, EntryError::ReadFailed);
            }
            if (!Unscramble(record.key, block, sizeof block)) return fail(LoadError::NoMemory);
            const uint64_t bodyAt =
                offset + kScriptHeaderSize + readScriptHeader(block).prefixPacked;
            EntryError error = check(bodyAt, entry.packedSize, entry.size);
            if (error == EntryError::None) {
                error =
                    readTextPart(*file, entry, bodyAt, entry.packedSize, entry.size, result.text);
            }
            if (error != EntryError::None) return finishWith(error);
            file.reset();
            lock.reset();
            stripText(result.text);
            if (entry.script && !entry.script->prefix.empty()) {
                std::string prefix = entry.script->prefix;
                definePasses(tables, prefix);
                CollectMacros(tables, prefix.data());
            }
            definePasses(tables, result.text);
            return finishWith(EntryError::None);
        }

        case load::BitmapUnread:
        case load::Bitmap: {
            std::unique_ptr<ImageInfo> fresh;
            if (entry.loadType == load::BitmapUnread || !entry.image) {
                uint8_t block[kBitmapHeaderSize];
                if (!file->seek(offset) || file->read(block, sizeof block) != sizeof block) {
                    return fail(LoadError::CannotRead, EntryError::ReadFailed);
                }
                if (!Unscramble(record.key, block, sizeof block)) return fail(LoadError::NoMemory);
                fresh = std::make_unique<ImageInfo>();
                readBitmapHeader(block, *fresh);
                if (fresh->paletteCount < 0 ||
                    offset + kBitmapHeaderSize + uint64_t(fresh->paletteCount) * 4 > *dataEnd) {
                    return fail(LoadError::BadEntry, EntryError::BadHeader);
                }
                if (fresh->paletteCount > 0) {
                    fresh->palette.assign(std::max<size_t>(fresh->paletteCount, 3) * 4, 0);
                    const size_t bytes = size_t(fresh->paletteCount) * 4;
                    if (file->read(fresh->palette.data(), bytes) != bytes) {
                        return fail(LoadError::CannotRead, EntryError::ReadFailed);
                    }
                }
            }
            const ImageInfo& info = fresh ? *fresh : *entry.image;
            // The sprite code reads stride * height bytes of rows: they must be delivered.
            if (CheckImageInfo(info, entry.size) != BitmapError::None) {
                return fail(LoadError::BadEntry, EntryError::BadHeader);
            }
            const uint64_t rowsAt =
                offset + kBitmapHeaderSize + uint64_t(std::max<int16_t>(info.paletteCount, 0)) * 4;
            const EntryError error = readPooled(rowsAt);
            if (error == EntryError::None && fresh) {
                adoptInfo(entry.image, std::move(fresh));
                entry.loadType = load::Bitmap;
            }
            return finishWith(error);
        }

        case load::WaveUnread:
        case load::Wave: {
            // The 4 scrambled bytes of the header block carry nothing the reader needs.
            EntryError error = readPooled(offset + kWaveHeaderSize);
            if (error != EntryError::None) return finishWith(error);
            if (entry.loadType == load::WaveUnread || !entry.wave) {
                auto fresh = std::make_unique<WaveInfo>();
                if (ParseWaveImage(result.pooled.data(), result.pooled.size(), *fresh) !=
                    WaveError::None) {
                    return fail(LoadError::BadWave, EntryError::BadWave);
                }
                adoptInfo(entry.wave, std::move(fresh));
                entry.loadType = load::Wave;
            }
            return finishWith(EntryError::None);
        }

        default:
            return finishWith(EntryError::None);
    }
}

LoadedData DataIndex::loadLoose(ScriptTables& tables, std::string_view dataDirectory,
                                const char* name, FileEntry* found) {
    // A name that does not fit the entry's field could not be found again.
    if (name == nullptr || std::strlen(name) >= kFileNameSize) return fail(LoadError::NotFound);
    const uint32_t nameKind = KindOfName(name);
    const uint32_t loadType = LoadTypeOfKind(nameKind);

    LoadedData result;
    uint32_t packedSize = 0, size = 0, offset = 0;
    uint32_t entryKind = nameKind | kind::Loose;
    std::unique_ptr<ScriptInfo> script;
    std::unique_ptr<ImageInfo> image;
    std::unique_ptr<WaveInfo> wave;

    const char* directory = loadType == load::Script ? "SCRIPT"
                            : loadType == load::Wave ? "SOUND"
                                                     : nullptr;
    if (directory ? !makeCurrent(directory) : !makeCurrent(dataDirectory)) {
        return fail(LoadError::NotFound);
    }
    // A missing file is the caller's to report: the readers' own boxes are for files that exist
    // but cannot be read.
    if (!isLooseFile(name)) return fail(LoadError::NotFound);

    switch (loadType) {
        case load::Encoded: {
            PoolBuffer* buffer = nullptr;
            if (!readWholeFile(name, &buffer, 1)) return fail(LoadError::NotFound);
            result.pooled = PooledBytes(buffer);
            packedSize = size = result.pooled.size();
            break;
        }
        case load::Script: {
            std::unique_ptr<uint8_t[]> bytes;
            uint32_t length = 0;
            if (!readFileAlloc(name, bytes, &length)) return fail(LoadError::NotFound);
            packedSize = size = length;
            result.text.assign(reinterpret_cast<const char*>(bytes.get()), length);
            bytes.reset();
            // The flag stays set once any text had an unclosed quote; the text is shown only
            // for the script that has one, not for every script loaded after it.
            const int quoteErrorBefore = quoteError;
            quoteError = 0;
            stripText(result.text);
            definePasses(tables, result.text);
            if (quoteError) showMessage(result.text.c_str(), name, 0);
            quoteError |= quoteErrorBefore;
            const char* start = FindStart(result.text.c_str());
            if (start == nullptr) return fail(LoadError::NoStart);
            offset = static_cast<uint32_t>(start - result.text.c_str());
            script = (found && found->script) ? std::move(found->script)
                                              : std::make_unique<ScriptInfo>();
            script->prefix.assign(result.text.c_str(), offset);
            CollectMacros(tables, result.text.data());
            BuildSceneList(*script, result.text.c_str());
            break;
        }
        case load::Bitmap: {
            PoolBuffer* buffer = nullptr;
            if (!readWholeFile(name, &buffer, 0)) return fail(LoadError::NotFound);
            PooledBytes fileBytes(buffer);
            packedSize = size = fileBytes.size();
            image = std::make_unique<ImageInfo>();
            const BitmapError parsed =
                ParseBitmapFile(fileBytes.data(), fileBytes.size(), *image, result.pooled);
            if (parsed != BitmapError::None) {
                return fail(parsed == BitmapError::NoMemory ? LoadError::NoMemory
                                                            : LoadError::BadBitmap);
            }
            break;
        }
        case load::Wave: {
            PoolBuffer* buffer = nullptr;
            if (!readWholeFile(name, &buffer, 0)) return fail(LoadError::NotFound);
            result.pooled = PooledBytes(buffer);
            wave = std::make_unique<WaveInfo>();
            if (ParseWaveImage(result.pooled.data(), result.pooled.size(), *wave) !=
                WaveError::None) {
                return fail(LoadError::BadWave);
            }
            setWaveBits(entryKind, *wave);
            packedSize = size = wave->dataSize;
            offset = wave->dataOffset;
            break;
        }
        case load::Raw: {
            if (!readFileAlloc(name, result.heap, &result.heapSize)) {
                return fail(LoadError::NotFound);
            }
            packedSize = size = result.heapSize;
            break;
        }
        default:
            break;  // nothing is read
    }
    const platform::Resolved path = resolveInCurrent(name, true);
    const uint64_t writeTime =
        path.error == platform::PathError::None ? platform::fileWriteTime(path.path).value_or(0) : 0;

    // The load succeeded: record it. A file loaded again updates its own record in place.
    std::unique_ptr<ArchiveRecord> aside;
    FileEntry& entry = looseEntry(found, name, nameKind | kind::Loose, writeTime, aside);
    entry.kind = entryKind;
    entry.loadType = loadType;
    entry.packedSize = packedSize;
    entry.size = size;
    entry.offset = offset;
    if (loadType == load::Script) {
        entry.script = std::move(script);
        entry.script->entry = &entry;
    } else if (loadType == load::Bitmap) {
        adoptInfo(entry.image, std::move(image));
    } else if (loadType == load::Wave) {
        adoptInfo(entry.wave, std::move(wave));
    } else {
        entry.clearInfo();
    }
    adoptLoose(std::move(aside));
    result.entry = &entry;
    setTimingReset();
    return result;
}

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
    copyName(record->fileName, kFileNameSize, name);
    copyName(record->directory, kDirectorySize, host().currentDirectory.c_str());
    copyName(entry.name, kFileNameSize, name);
    entry.owner = record;
    return entry;
}

void DataIndex::adoptLoose(std::unique_ptr<ArchiveRecord> aside) {
    if (!aside) return;
    records.push_back(std::move(aside));
    indexRecord(count() - 1, false);
}

DataStream DataIndex::OpenDataStream(std::string_view dataDirectory, const char* name,
                                     uint32_t kindMask) {
    lastError = LoadError::None;
    lastEntryError = EntryError::None;
    DataStream result;
    FileEntry* found = FindFileEntry(name, kindMask);
    if (found != nullptr && (found->kind & kind::Loose) == 0) {
        if (!makeCurrent(found->owner->directory)) {
            lastError = LoadError::DirectoryGone;
            return result;
        }
        const platform::Resolved path = resolveInCurrent(found->owner->fileName, true);
        std::unique_ptr<platform::File> file;
        {
            FileLock lock;
            if (path.error == platform::PathError::None) {
                file = platform::File::open(path.path, platform::File::Mode::Read);
            }
            if (file && !file->seek(found->offset)) file.reset();
        }
        if (!file) {
            lastError = LoadError::CannotRead;
            return result;
        }
        result.entry = found;
        result.file = std::move(file);
        setTimingReset();
        return result;
    }

    if (name == nullptr || std::strlen(name) >= kFileNameSize) {
        lastError = LoadError::NotFound;
        return result;
    }
    const uint32_t nameKind = KindOfName(name) | (kindMask & kind::Stream);
    const uint32_t loadType = LoadTypeOfKind(nameKind);
    uint32_t entryKind = nameKind | kind::Loose;
    const bool isWave = loadType == load::Wave;
    if (isWave ? !makeCurrent("SOUND") : !makeCurrent(dataDirectory)) {
        lastError = LoadError::NotFound;
        return result;
    }
    const platform::Resolved path = resolveInCurrent(name, true);
    if (!isLooseFile(name)) {
        lastError = LoadError::NotFound;
        return result;
    }
    const uint64_t writeTime = platform::fileWriteTime(path.path).value_or(0);
    std::unique_ptr<platform::File> file =
        platform::File::open(path.path, platform::File::Mode::Read);
    if (!file) {
        lastError = LoadError::CannotRead;
        return result;
    }
    uint32_t packedSize = 0, offset = 0;
    std::unique_ptr<WaveInfo> wave;
    if (isWave) {
        wave = std::make_unique<WaveInfo>();
        if (ReadWaveHeader(*file, *wave) != WaveError::None) {
            lastError = LoadError::BadWave;
            return result;
        }
        setWaveBits(entryKind, *wave);
        packedSize = wave->dataSize;
        offset = wave->dataOffset;
    } else {
        const std::optional<uint64_t> length = file->size();
        if (!length || !file->seek(0)) {
            lastError = LoadError::CannotRead;
            return result;
        }
        packedSize = static_cast<uint32_t>(std::min<uint64_t>(*length, 0xFFFFFFFFu));
    }

    std::unique_ptr<ArchiveRecord> aside;
    FileEntry& entry = looseEntry(found, name, nameKind | kind::Loose, writeTime, aside);
    entry.kind = entryKind;
    entry.loadType = loadType;
    entry.packedSize = entry.size = packedSize;
    entry.offset = offset;
    if (wave) {
        adoptInfo(entry.wave, std::move(wave));
    } else {
        entry.clearInfo();
    }
    adoptLoose(std::move(aside));
    result.entry = &entry;
    result.file = std::move(file);
    setTimingReset();
    return result;
}

int DataIndex::CheckDataIndex() const {
    for (const auto& record : records) {
        if (record->fileName[0] == 0) continue;
        if (!makeCurrent(record->directory)) return 2;
        const platform::Resolved path = resolveInCurrent(record->fileName, true);
        if (path.error != platform::PathError::None) return 2;
        const std::optional<uint64_t> writeTime = platform::fileWriteTime(path.path);
        if (!writeTime) return 2;
        if (*writeTime != record->writeTime) return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The stored form of the index.

void SerialiseDataIndex(const DataIndex& index, std::vector<uint8_t>& out) {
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
                default:
                    break;
            }
        }
    }
}

int RestoreDataIndex(DataIndex& index, const uint8_t* bytes, size_t length, size_t* consumed) {
    size_t at = 0;
    auto take = [&](size_t n) -> const uint8_t* {
        if (n > length - at) return nullptr;
        const uint8_t* p = bytes + at;
        at += n;
        return p;
    };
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
        ArchiveRecord scratch;
        readArchiveRecord(p, scratch, &entryCount);
        if (uint64_t{entryCount} * kFileEntrySize > length - at) return done(0);
        ArchiveRecord* record = index.AppendArchiveRecord();
        record->writeTime = scratch.writeTime;
        record->key = scratch.key;
        record->flags = scratch.flags;
        std::memcpy(record->fileName, scratch.fileName, kFileNameSize);
        std::memcpy(record->directory, scratch.directory, kDirectorySize);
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
                    if (prefixLength > length - at ||
                        uint64_t{sceneCount} * kSceneRecordSize > length - at - prefixLength) {
                        return done(0);
                    }
                    auto info = std::make_unique<ScriptInfo>();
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
