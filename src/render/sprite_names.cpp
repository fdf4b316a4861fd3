// The sprite name index: linear probing over a power-of-two table kept at most half full, with
// backward-shift removal so that no tombstones pile up.
#include "render/sprite_names.h"

#include <cstring>
#include <utility>

#include "base/allocation.h"
#include "render/sprite.h"

namespace tov {

namespace {

constexpr size_t kNameBytes = sizeof(Sprite::name);
constexpr size_t kFirstCapacity = 64;

// FNV-1a over the bytes before the terminator, finished with MurmurHash3's mixer; a name that does
// not fit a record (no terminator within the field) can never be registered and is reported as
// such.
bool hashName(const char* name, uint32_t* hash) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < kNameBytes; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == 0) {
            // The table takes the low bits, which FNV leaves alike for names that differ only
            // in their last characters ("s100", "s101"...): mix them in from the high ones.
            h ^= h >> 16;
            h *= 0x85EBCA6Bu;
            h ^= h >> 13;
            h *= 0xC2B2AE35u;
            h ^= h >> 16;
            *hash = h;
            return true;
        }
        h = (h ^ c) * 16777619u;
    }
    return false;
}

}  // namespace

SpriteNames::SpriteNames(SpriteNames&& other) noexcept
    : slots_(std::exchange(other.slots_, nullptr)),
      mask_(std::exchange(other.mask_, 0)),
      count_(std::exchange(other.count_, 0)) {}

SpriteNames& SpriteNames::operator=(SpriteNames&& other) noexcept {
    if (this != &other) {
        clear();
        slots_ = std::exchange(other.slots_, nullptr);
        mask_ = std::exchange(other.mask_, 0);
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

size_t SpriteNames::probe(const char* name, uint32_t hash) const {
    size_t i = hash & mask_;
    while (slots_[i].sprite) {
        if (slots_[i].hash == hash && std::strcmp(slots_[i].sprite->name, name) == 0) return i;
        i = (i + 1) & mask_;
    }
    return i;
}

Sprite* SpriteNames::find(const char* name) const {
    uint32_t hash = 0;
    if (!name || !slots_ || !hashName(name, &hash)) return nullptr;
    return slots_[probe(name, hash)].sprite;
}

bool SpriteNames::grow() {
    const size_t capacity = slots_ ? (mask_ + 1) * 2 : kFirstCapacity;
    if (capacity > SIZE_MAX / sizeof(Slot)) return false;
    auto* grown = static_cast<Slot*>(allocateBytes(capacity * sizeof(Slot)));
    if (!grown) return false;
    std::memset(grown, 0, capacity * sizeof(Slot));
    Slot* old = slots_;
    const size_t oldCapacity = slots_ ? mask_ + 1 : 0;
    slots_ = grown;
    mask_ = capacity - 1;
    for (size_t i = 0; i < oldCapacity; ++i) {
        if (!old[i].sprite) continue;
        size_t at = old[i].hash & mask_;
        while (slots_[at].sprite) at = (at + 1) & mask_;
        slots_[at] = old[i];
    }
    freeBytes(old);
    return true;
}

bool SpriteNames::insert(Sprite* sprite) {
    uint32_t hash = 0;
    if (!sprite || !hashName(sprite->name, &hash)) return false;
    if (slots_) {
        const size_t at = probe(sprite->name, hash);
        if (slots_[at].sprite) {
            slots_[at].sprite = sprite;
            return true;
        }
    }
    if ((count_ + 1) * 2 > (slots_ ? mask_ + 1 : 0) && !grow()) return false;
    slots_[probe(sprite->name, hash)] = Slot{hash, sprite};
    ++count_;
    return true;
}

void SpriteNames::erase(const Sprite* sprite) {
    uint32_t hash = 0;
    if (!sprite || !slots_ || !hashName(sprite->name, &hash)) return;
    size_t hole = probe(sprite->name, hash);
    if (slots_[hole].sprite != sprite) return;
    // Entries after the hole that could have sat in it (or before it) move back, so that every
    // entry stays reachable from its home slot without gaps.
    for (size_t next = (hole + 1) & mask_; slots_[next].sprite; next = (next + 1) & mask_) {
        const size_t home = slots_[next].hash & mask_;
        if (((next - home) & mask_) >= ((next - hole) & mask_)) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = Slot{0, nullptr};
    --count_;
}

void SpriteNames::clear() {
    freeBytes(slots_);
    slots_ = nullptr;
    mask_ = 0;
    count_ = 0;
}

}  // namespace tov
