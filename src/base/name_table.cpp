// The name-keyed table's order, insertion and its exact and longest-prefix searches.
#include "base/name_table.h"

#include <cstring>
#include <utility>

#include "base/allocation.h"
#include "base/sjis.h"

namespace tov {

namespace {

constexpr size_t kNameField = 64;

unsigned char lowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// The C library's case-blind comparison in the default locale (letters folded to lower case).
int compareNoCase(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        int d = lowerAscii(*x) - lowerAscii(*y);
        if (d != 0 || *x == 0) return d;
    }
}

// True when text begins with prefix, ignoring the case of ASCII letters.
bool beginsNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (lowerAscii(static_cast<unsigned char>(*text)) !=
            lowerAscii(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

// Copies at most max bytes of name into out (kNameField bytes), terminated; a double-byte
// character that does not fit whole is left out.
void copyName(char* out, const char* name, size_t max) {
    size_t n = 0;
    while (name[n] && n < max) {
        if (isLeadByte(static_cast<uint8_t>(name[n]))) {
            if (name[n + 1] == 0 || n + 2 > max) break;
            n += 2;
        } else {
            ++n;
        }
    }
    std::memcpy(out, name, n);
    out[n] = 0;
}

size_t boundedLength(const char* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n]) ++n;
    return n;
}

// name cut to the length of recordName (the whole name when it is shorter), into key.
void cutKey(char* key, const char* name, const char* recordName) {
    size_t len = boundedLength(recordName, kNameField - 1);
    size_t n = boundedLength(name, len);
    std::memcpy(key, name, n);
    key[n] = 0;
}

}  // namespace

int compareNames(const char* a, const char* b) {
    if (!a || !b) return -1;
    int d = compareNoCase(a, b);
    if (d != 0) return d;
    for (size_t i = 0; a[i];) {
        if (isLeadByte(static_cast<uint8_t>(a[i]))) {
            if (a[i] != b[i])
                return static_cast<signed char>(a[i]) - static_cast<signed char>(b[i]);
            if (a[i + 1] == 0) break;
            if (a[i + 1] != b[i + 1])
                return static_cast<signed char>(a[i + 1]) - static_cast<signed char>(b[i + 1]);
            i += 2;
        } else {
            ++i;
        }
    }
    return 0;
}

NameTableCore::NameTableCore(NameTableCore&& other) noexcept
    : slots_(std::exchange(other.slots_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      nameOf_(other.nameOf_) {}

NameTableCore& NameTableCore::operator=(NameTableCore&& other) noexcept {
    if (this != &other) {
        release();
        slots_ = std::exchange(other.slots_, nullptr);
        count_ = std::exchange(other.count_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        nameOf_ = other.nameOf_;
    }
    return *this;
}

void NameTableCore::release() {
    freeBytes(slots_);
    slots_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

void* NameTableCore::insert(const char* name, void* record) {
    if (!name || !record) return nullptr;
    // The name is cut to what the record can hold before it is placed, so the order of the
    // slots always matches the stored names.
    char key[kNameField];
    copyName(key, name, kNameField - 1);

    const uint32_t i = lowerBound(key);
    if (i < count_ && compareNames(key, nameOf_(slots_[i])) == 0) {
        slots_[i] = record;
        return record;
    }
    if (count_ == UINT32_MAX) return nullptr;
    if (count_ == capacity_) {
        // Doubling: growing by one slot copied the whole array for every new name.
        const uint32_t wanted = capacity_ < 8 ? 8 : capacity_ > UINT32_MAX / 2 ? UINT32_MAX
                                                                                : capacity_ * 2;
        void** grown = static_cast<void**>(reallocateBytes(slots_, sizeof(void*) * wanted));
        if (!grown) return nullptr;
        slots_ = grown;
        capacity_ = wanted;
    }
    std::memmove(slots_ + i + 1, slots_ + i, sizeof(void*) * (count_ - i));
    slots_[i] = record;
    ++count_;
    std::memcpy(nameOf_(record), key, std::strlen(key) + 1);
    return record;
}

// The first slot whose name does not sort before key. A binary search: a script can register
// tens of thousands of names (a macro's parameters), and a walk from the start made that
// quadratic.
uint32_t NameTableCore::lowerBound(const char* key) const {
    uint32_t low = 0, high = count_;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (compareNames(nameOf_(slots_[mid]), key) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

void* NameTableCore::lookupSorted(const char* name) const {
    if (!name || count_ == 0) return nullptr;
    char key[kNameField];
    copyName(key, name, kNameField - 1);
    const uint32_t i = lowerBound(key);
    return i < count_ && compareNames(key, nameOf_(slots_[i])) == 0 ? slots_[i] : nullptr;
}

void** NameTableCore::find(const char* name, int mode) const {
    if (!name || count_ == 0) return nullptr;
    return mode == 1 ? findExact(name) : findPrefix(name);
}

void* NameTableCore::lookup(const char* name, int mode) const {
    void** slot = find(name, mode);
    return slot ? *slot : nullptr;
}

// The probe sequence of both searches: start at the middle, halve the step (rounding up), and
// give up after the second probe made with step 1.
void** NameTableCore::findExact(const char* name) const {
    const int64_t n = count_;
    int64_t step = (n + 1) / 2;
    int64_t i = step < n ? step : n - 1;
    bool seenOne = false;
    for (;;) {
        int c = compareNames(name, nameOf_(slots_[i]));
        if (c == 0) return &slots_[i];
        if (step == 1) {
            if (seenOne) return nullptr;
            seenOne = true;
        }
        for (;;) {
            step = (step + 1) / 2;
            i = c < 0 ? i - step : i + step;
            if (i >= n) {
                c = -1;
            } else if (i < 0) {
                c = 1;
            } else {
                break;
            }
        }
    }
}

void** NameTableCore::findPrefix(const char* name) const {
    const int64_t n = count_;
    int64_t step = (n + 1) / 2;
    int64_t i = step < n ? step : n - 1;
    bool seenOne = false;
    char key[kNameField];
    for (;;) {
        const char* recordName = nameOf_(slots_[i]);
        cutKey(key, name, recordName);
        int c = compareNames(key, recordName);
        if (c == 0) break;
        if (step == 1) {
            if (seenOne) return nullptr;
            seenOne = true;
        }
        for (;;) {
            step = (step + 1) / 2;
            i = c < 0 ? i - step : i + step;
            if (i >= n) {
                c = -1;
            } else if (i < 0) {
                c = 1;
            } else {
                break;
            }
        }
    }
    // A longer registered prefix of name sorts after the hit, among the names that begin with
    // the hit's key.
    int64_t best = i;
    char cut[kNameField];
    for (int64_t j = i + 1; j < n; ++j) {
        const char* recordName = nameOf_(slots_[j]);
        if (!beginsNoCase(recordName, key)) break;
        cutKey(cut, name, recordName);
        int c = compareNames(cut, recordName);
        if (c < 0) break;
        if (c == 0) {
            best = j;
            std::memcpy(key, cut, sizeof key);
        }
    }
    return &slots_[best];
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        const unsigned char lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const unsigned char ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lx != ly) return false;
    }
    return true;
}

}  // namespace tov
