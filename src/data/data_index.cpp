// The data index: its records, the name look-up, the resolution of duplicates, the check.
#include "data/data_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "base/directories.h"
#include "base/name_table.h"
#include "data/load_steps.h"
#include "platform/platform.h"

namespace tov {

namespace {

// Every bit but bit 1. It replaces an empty kind mask in findEntry, so an entry whose kind is only
// that bit is not matched.
constexpr uint32_t kAnyKind = 0xFFFFFFFD;

// The case-folded name's hash, folded eight bytes at a time: a byte from 'A' to 'Z' gets 0x20
// (bytes with the top bit set, Shift-JIS lead and trail bytes among them, are left alone, as
// by foldInto). Never 0, which marks a free slot.
uint64_t foldedChunk(uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low = x & (0x7F * kOnes);
    const uint64_t fromA = low + (0x80 - 'A') * kOnes;
    const uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t upper = fromA & ~pastZ & ~x & (0x80 * kOnes);
    return x | (upper >> 2);
}

// The hash of a name: its length and each eight-byte chunk (the last one zero-filled), folded,
// multiplied on its own and summed, so that the chunks of one name do not wait for each other;
// the sum is mixed once at the end. Two ways to the same value: from a zero-terminated text, and
// from a 64-byte name field, read a word at a time.
constexpr uint64_t kLengthFactor = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kFirstSeed = 0x243F6A8885A308D3ull;
constexpr uint64_t kSeedStep = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kChunkFactor = 0xBF58476D1CE4E5B9ull;

uint64_t chunkTerm(uint64_t chunk, uint64_t seed) {
    return (foldedChunk(chunk) ^ seed) * kChunkFactor;
}

uint64_t finishHash(uint64_t sum, size_t length) {
    uint64_t h = sum + length * kLengthFactor;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    return h != 0 ? h : 1;
}

uint64_t nameHash(const char* name) {
    const size_t length = std::strlen(name);
    uint64_t sum = 0, seed = kFirstSeed;
    size_t at = 0;
    for (; at + 8 <= length; at += 8, seed += kSeedStep) {
        uint64_t chunk;
        std::memcpy(&chunk, name + at, 8);
        sum += chunkTerm(chunk, seed);
    }
    if (at < length) {
        // The last bytes as one load ending at the name's end where the name is long enough (a
        // partial copy into a zeroed word would stall the load that follows it).
        const size_t rest = length - at;
        uint64_t chunk = 0;
        if (length >= 8) {
            std::memcpy(&chunk, name + length - 8, 8);
            chunk >>= 8 * (8 - rest);
        } else {
            for (size_t i = 0; i < rest; ++i)
                chunk |= uint64_t{static_cast<uint8_t>(name[i])} << (8 * i);
        }
        sum += chunkTerm(chunk, seed);
    }
    return finishHash(sum, length);
}

// A name field holds its terminator within its 64 bytes (every reader puts one there).
uint64_t fieldHash(const char (&field)[kFileNameSize]) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    uint64_t sum = 0, seed = kFirstSeed;
    for (size_t at = 0; at < kFileNameSize; at += 8, seed += kSeedStep) {
        uint64_t chunk;
        std::memcpy(&chunk, field + at, 8);
        // The lowest marked byte is the first zero byte (marks above it may be false).
        const uint64_t zero = (chunk - kOnes) & ~chunk & (0x80 * kOnes);
        if (zero != 0) {
            const size_t bytes = static_cast<size_t>(__builtin_ctzll(zero)) / 8;
            if (bytes > 0) sum += chunkTerm(chunk & (~uint64_t{0} >> (64 - 8 * bytes)), seed);
            return finishHash(sum, at + bytes);
        }
        sum += chunkTerm(chunk, seed);
    }
    return finishHash(sum, kFileNameSize);
}

}  // namespace

std::string foldName(const char* name) {
    if (name == nullptr) return {};
    char buffer[128];
    std::string spill;
    // The string is built while buffer and spill still exist, so the caller gets text of its own.
    return std::string(foldInto(name, buffer, sizeof buffer, spill));
}

void DataIndex::NameMap::push(Bucket& b, Position p) {
    if (b.n == 0) {
        b.one = p;
    } else if (b.n == 1) {
        b.list = static_cast<uint32_t>(lists.size());
        lists.push_back({b.one, p});
    } else {
        lists[b.list].push_back(p);
    }
    ++b.n;
}

const DataIndex::Position* DataIndex::NameMap::begin(const Bucket& b) const {
    return b.n <= 1 ? &b.one : lists[b.list].data();
}

DataIndex::Bucket* DataIndex::NameMap::find(uint64_t hash) {
    if (slots.empty()) return nullptr;
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        NameSlot& slot = slots[i];
        if (slot.hash == 0) return nullptr;
        if (slot.hash == hash) return &slot.bucket;
    }
}

DataIndex::Bucket& DataIndex::NameMap::insert(uint64_t hash) {
    if ((used + 1) * 8 > slots.size() * 5) reserve(used + 1);
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        NameSlot& slot = slots[i];
        if (slot.hash == 0) {
            slot.hash = hash;
            ++used;
            return slot.bucket;
        }
        if (slot.hash == hash) return slot.bucket;
    }
}

void DataIndex::NameMap::reserve(size_t names) {
    size_t size = slots.empty() ? 64 : slots.size();
    while (size * 5 < names * 8) size *= 2;
    if (size == slots.size()) return;
    // The table keeps its storage from one build of the index to the next (clear() leaves it):
    // the taken slots are set aside and the storage is cleared in place when it is large enough.
    std::vector<NameSlot> taken;
    if (size <= slots.capacity()) {
        taken.reserve(used);
        for (const NameSlot& slot : slots)
            if (slot.hash != 0) taken.push_back(slot);
        slots.assign(size, NameSlot{});
    } else {
        taken.resize(size);
        taken.swap(slots);
    }
    const size_t mask = size - 1;
    for (const NameSlot& from : taken) {
        if (from.hash == 0) continue;
        size_t i = from.hash & mask;
        while (slots[i].hash != 0) i = (i + 1) & mask;
        slots[i] = from;
    }
}

void DataIndex::NameMap::clear() {
    slots.clear();
    lists.clear();
    used = 0;
}

template <class Drop>
void DataIndex::NameMap::removeIf(Bucket& b, Drop drop) {
    if (b.n <= 1) {
        if (b.n == 1 && drop(b.one)) b.n = 0;
        return;
    }
    std::vector<Position>& many = lists[b.list];
    many.erase(std::remove_if(many.begin(), many.end(), drop), many.end());
    b.n = static_cast<uint32_t>(many.size());
    if (b.n == 1) {
        b.one = many[0];
        many = {};
    }
}

ArchiveRecord* DataIndex::AppendArchiveRecord() {
    records.push_back(std::make_unique<ArchiveRecord>());
    return records.back().get();
}

void DataIndex::ClearDataIndex() {
    records.clear();
    // The buckets hold raw pointers into the records just freed, so both must go together.
    names_.clear();
    complete_ = true;
}

void DataIndex::indexRecord(uint32_t record, bool withHidden) {
    // Room for all of them first, so that no insert rehashes.
    names_.reserve(names_.used + records[record]->entries.size());
    indexEntries(record, 0, records[record]->entries.size(), withHidden);
}

void DataIndex::indexAppendedEntries(size_t first, size_t last) {
    if (records.empty()) return;
    const uint32_t record = count() - 1;
    indexEntries(record, first, std::min(last, records[record]->entries.size()), false);
}

void DataIndex::reserveNames(size_t entries) {
    names_.reserve(names_.used + entries);
}

void DataIndex::indexEntries(uint32_t record, size_t first, size_t last, bool withHidden) {
    ArchiveRecord& r = *records[record];
    std::vector<FileEntry>& entries = r.entries;
    // A batch of names is hashed before any of it is inserted: the inserts, which meet the slots
    // in no useful order, then wait on memory side by side instead of each behind its hash.
    constexpr size_t kBatch = 256;
    std::array<uint64_t, kBatch> hashes;
    for (size_t batch = first; batch < last; batch += kBatch) {
        const size_t end = std::min(last, batch + kBatch);
        for (size_t k = batch; k < end; ++k) hashes[k - batch] = fieldHash(entries[k].name);
        for (size_t k = batch; k < end; ++k) {
            FileEntry& entry = entries[k];
            entry.owner = &r;
            if (entry.kind == 0 && !withHidden) {
                complete_ = false;
                continue;
            }
            names_.push(names_.insert(hashes[k - batch]), Position{record, &entry});
        }
    }
}

size_t DataIndex::entryCount() const {
    size_t entries = 0;
    for (const auto& record : records) entries += record->entries.size();
    return entries;
}

void DataIndex::reindex() {
    names_.clear();
    complete_ = true;
    // Sized once for every entry: growing record by record would rehash the table over again.
    names_.reserve(entryCount());
    for (uint32_t i = 0; i < count(); ++i) indexRecord(i, false);
}

FileEntry* DataIndex::findEntry(const char* name, uint32_t kindMask, Position* at) {
    if (name == nullptr) return nullptr;
    const uint32_t m = kindMask != 0 ? kindMask : kAnyKind;
    // The stream test takes the caller's mask: taken from the widened mask, a request for any
    // kind would find only stream entries.
    const uint32_t s = (kindMask & kind::Stream) != 0 ? kind::Stream : kAnyKind;
    const Bucket* bucket = names_.find(nameHash(name));
    if (bucket == nullptr) return nullptr;
    for (const Position* at2 = names_.begin(*bucket); at2 != names_.end(*bucket); ++at2) {
        const Position& p = *at2;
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
        names_.reserve(entryCount());
        for (uint32_t i = 0; i < count(); ++i) indexRecord(i, true);
    }
    // Only entries that share a bucket can affect each other, and a bucket keeps index order,
    // so walking each bucket gives what walking the whole index would.
    for (NameSlot& slot : names_.slots) {
        if (slot.hash == 0) continue;
        Bucket& list = slot.bucket;
        if (list.n > 1) {
            const Position* const last = names_.end(list);
            for (const Position* at = names_.begin(list); at != last; ++at) {
                FileEntry* holder = at->entry;
                uint64_t holderTime = records[at->record]->writeTime;
                // Entries of the same record never compete: start at the next record.
                const Position* later = std::upper_bound(
                    at + 1, last, at->record,
                    [](uint32_t value, const Position& p) { return value < p.record; });
                for (; later != last; ++later) {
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
        names_.removeIf(list, [](const Position& p) { return p.entry->kind == 0; });
    }
    complete_ = false;
    for (const auto& record : records) {
        record->flags &= kind::Reserved;
        for (const FileEntry& entry : record->entries) record->flags |= entry.kind;
    }
}

int DataIndex::CheckDataIndex() const {
    for (const auto& record : records) {
        // A record without a file name has nothing on disk to compare.
        if (record->fileName[0] == 0) continue;
        if (!makeCurrent(record->directory)) return 2;
        const platform::Resolved path = resolveInCurrent(record->fileName, true);
        if (path.error != platform::PathError::None) return 2;
        const std::optional<uint64_t> writeTime = platform::fileWriteTime(path.path);
        if (!writeTime) return 2;
        // Any difference counts, so a file replaced by an older one is also reported as changed.
        if (*writeTime != record->writeTime) return 1;
    }
    return 0;
}

}  // namespace tov
