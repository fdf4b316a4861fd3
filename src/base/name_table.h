// The name-keyed table: records that begin with a 64-byte name, kept sorted, found by exact or
// longest-prefix look-up; and the name order it uses.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace tov {

// Name order: negative, zero or positive like strcmp. A null a or b compares as -1. Names compare
// without regard to the case of A-Z; when they are equal that way, double-byte characters are
// compared exactly (so two Shift-JIS names whose trail bytes differ only by the ASCII case
// distance stay different).
int compareNames(const char* a, const char* b);

// Equality of two byte strings without regard to the case of A-Z (every byte folded, as option
// words and file extensions compare).
bool equalsNoCase(std::string_view a, std::string_view b);

// The untyped table under NameTable. It owns only the slot array; records belong to their users.
// nameOf gives the 64-byte name field of a record.
class NameTableCore {
  public:
    using NameOf = char* (*)(void* record);

    explicit NameTableCore(NameOf nameOf) : nameOf_(nameOf) {}
    ~NameTableCore() { release(); }
    NameTableCore(NameTableCore&& other) noexcept;
    NameTableCore& operator=(NameTableCore&& other) noexcept;
    NameTableCore(const NameTableCore&) = delete;
    NameTableCore& operator=(const NameTableCore&) = delete;

    void* insert(const char* name, void* record);
    void** find(const char* name, int mode) const;
    void* lookup(const char* name, int mode) const;
    void* lookupSorted(const char* name) const;
    void* at(uint32_t index) const { return index < count_ ? slots_[index] : nullptr; }
    uint32_t count() const { return count_; }
    void release();

  private:
    uint32_t lowerBound(const char* key) const;
    void** findExact(const char* name) const;
    void** findPrefix(const char* name) const;

    void** slots_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    NameOf nameOf_;
};

// A table of Record pointers sorted by Record::name (a `char name[64]` field, zero-terminated).
// The table never allocates or frees records; it owns only its slot array, which the destructor
// and release() free. Move-only.
template <class Record>
class NameTable {
    static_assert(std::is_same_v<std::remove_cv_t<decltype(Record::name)>, char[64]>,
                  "a NameTable record begins with char name[64]");

  public:
    NameTable() : core_(&nameOf) {}

    // Stores record under name and returns it, or null when the slot array could not grow (the
    // table is unchanged then). A new name is copied into record->name (cut to 63 bytes, never
    // inside a double-byte character); an already registered name has its slot replaced by
    // record (the old record is left to its owner, record->name is not written). A null name or
    // record gets null.
    Record* insert(const char* name, Record* record) {
        return static_cast<Record*>(core_.insert(name, record));
    }
    // The slot holding the record (so the caller may replace it in place), or null. mode 1: the
    // exact name; any other mode: the longest registered name that begins name.
    Record** find(const char* name, int mode) const {
        return reinterpret_cast<Record**>(core_.find(name, mode));
    }
    // The record itself, or null; the same search as find.
    Record* lookup(const char* name, int mode) const {
        return static_cast<Record*>(core_.lookup(name, mode));
    }
    // The record of exactly this name (cut as insert cuts it) by a plain binary search of the
    // order. It finds every registered name, where find's probe sequence can miss one.
    Record* lookupSorted(const char* name) const {
        return static_cast<Record*>(core_.lookupSorted(name));
    }
    // The record at index in name order, null when index >= count().
    Record* at(uint32_t index) const { return static_cast<Record*>(core_.at(index)); }
    uint32_t count() const { return core_.count(); }
    // Frees the slot array and empties the table; the records are not touched.
    void release() { core_.release(); }

  private:
    static char* nameOf(void* record) { return static_cast<Record*>(record)->name; }
    NameTableCore core_;
};

}  // namespace tov
