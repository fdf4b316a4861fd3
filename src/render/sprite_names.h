// The index from sprite names to sprite records: names compared byte for byte, found in constant
// time, dropped all at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tov {

struct Sprite;

// An open-addressed table of borrowed Sprite pointers keyed by each record's own name field (the
// records must not move while registered). It owns only its slot array. Move-only.
class SpriteNames {
  public:
    SpriteNames() = default;
    ~SpriteNames() { clear(); }
    SpriteNames(SpriteNames&& other) noexcept;
    SpriteNames& operator=(SpriteNames&& other) noexcept;
    SpriteNames(const SpriteNames&) = delete;
    SpriteNames& operator=(const SpriteNames&) = delete;

    // The record registered under exactly this name, or null (also for a null name).
    Sprite* find(const char* name) const;
    // Registers the sprite under its name; another record of that name is replaced. False when
    // the table could not grow (it is unchanged then).
    bool insert(Sprite* sprite);
    // Forgets the sprite's name if it is registered for this very record.
    void erase(const Sprite* sprite);
    // Forgets every name and frees the table.
    void clear();

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

  private:
    struct Slot {
        uint32_t hash;
        Sprite* sprite;  // null: empty
    };
    // The slot holding name, or the empty slot where it would go.
    size_t probe(const char* name, uint32_t hash) const;
    bool grow();

    Slot* slots_ = nullptr;
    size_t mask_ = 0;  // capacity - 1 (capacity a power of two), 0 without a table
    size_t count_ = 0;
};

}  // namespace tov
