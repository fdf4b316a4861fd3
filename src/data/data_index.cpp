// The data index: its records, the name look-up, the resolution of duplicates, the check.
#include "data/data_index.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/directories.h"
#include "base/name_table.h"
#include "data/load_steps.h"
#include "platform/platform.h"

namespace tov {

namespace {

constexpr uint32_t kAnyKind = 0xFFFFFFFD;

uint64_t nameHash(std::string_view folded) {
    return std::hash<std::string_view>{}(folded);
}

}  // namespace

std::string foldName(const char* name) {
    if (name == nullptr) return {};
    char buffer[128];
    std::string spill;
    return std::string(foldInto(name, buffer, sizeof buffer, spill));
}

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
    // Sized once for every entry: growing step by step would rehash the table many times over.
    size_t entries = 0;
    for (const auto& record : records) entries += record->entries.size();
    names_.reserve(entries);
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

}  // namespace tov
