// The sprite records of a render state: allocated in blocks, kept in creation order, freed one at
// a time or all together.
#pragma once

#include <cstddef>

#include "render/sprite.h"

namespace tov {

// Owns every Sprite record of a render state. Records never move; a freed record's slot is
// reused by a later one. Iteration yields the live records in the order they were made.
class SpriteStore {
  public:
    class Iterator {
      public:
        explicit Iterator(Sprite* at) : at_(at) {}
        Sprite* operator*() const { return at_; }
        Iterator& operator++() {
            at_ = at_->storeNext;
            return *this;
        }
        bool operator==(const Iterator& o) const { return at_ == o.at_; }
        bool operator!=(const Iterator& o) const { return at_ != o.at_; }

      private:
        Sprite* at_;
    };

    SpriteStore() = default;
    ~SpriteStore();
    SpriteStore(const SpriteStore&) = delete;
    SpriteStore& operator=(const SpriteStore&) = delete;

    // A fresh record named `name` (cut to 63 bytes), after every other; null when memory ran out.
    Sprite* make(const char* name);
    // Frees one record of this store.
    void destroy(Sprite* sprite);
    // Frees every record at once. The blocks are kept for the records made next (a reset is
    // followed by a new scene); the destructor gives them back.
    void clear();

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Sprite* front() const { return first_; }
    Iterator begin() const { return Iterator(first_); }
    Iterator end() const { return Iterator(nullptr); }

  private:
    struct Block;
    Sprite* takeSlot();

    Block* blocks_ = nullptr;   // oldest first
    Block* current_ = nullptr;  // the block slots are handed out of
    size_t blockUsed_ = 0;      // slots handed out of the current block
    void* freeSlots_ = nullptr;
    size_t count_ = 0;
    Sprite* first_ = nullptr;
    Sprite* last_ = nullptr;
};

}  // namespace tov
