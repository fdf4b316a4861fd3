// Sprite records in blocks that grow geometrically; freed slots form a list threaded through
// their own storage, and a reset frees whole blocks instead of record after record.
#include "render/sprite_store.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "base/allocation.h"

namespace tov {

// Hands out storage for sprites and keeps the live ones on a doubly linked list in creation order.
// A slot comes from the freed ones first, then from the current block, then from a later block
// kept by a reset, and only then from a new allocation. Construction and destruction happen in
// place, apart from allocating and freeing the blocks.
struct SpriteStore::Block {
    Block* next;
    size_t capacity;
    // The slots follow the header, each one Sprite in size and alignment.
    Sprite* slot(size_t i) {
        auto* base = reinterpret_cast<unsigned char*>(this) + slotOffset();
        return reinterpret_cast<Sprite*>(base + i * sizeof(Sprite));
    }
    static constexpr size_t slotOffset() {
        // Rounds the header up to the sprite's alignment: a 16-byte header with alignment 32 gives
        // (16 + 31) / 32 * 32 = 32.
        return (sizeof(Block) + alignof(Sprite) - 1) / alignof(Sprite) * alignof(Sprite);
    }
};

namespace {

constexpr size_t kFirstBlock = 16;
constexpr size_t kLargestBlock = 1024;

static_assert(sizeof(Sprite) >= sizeof(void*) && alignof(Sprite) >= alignof(void*),
              "a free slot holds the link to the next one");

}  // namespace

Sprite* SpriteStore::takeSlot() {
    if (freeSlots_) {
        void* slot = freeSlots_;
        freeSlots_ = *static_cast<void**>(slot);
        return static_cast<Sprite*>(slot);
    }
    // After clear() the later blocks are still chained, so they are refilled before anything is
    // allocated.
    if (current_ && blockUsed_ == current_->capacity && current_->next) {
        current_ = current_->next;
        blockUsed_ = 0;
    }
    if (!current_ || blockUsed_ == current_->capacity) {
        // Capacities run 16, 32, 64 and so on up to 1024, then stay there.
        const size_t capacity =
            current_ ? std::min(current_->capacity * 2, kLargestBlock) : kFirstBlock;
        void* raw = allocateBytes(Block::slotOffset() + capacity * sizeof(Sprite));
        if (!raw) return nullptr;
        auto* block = static_cast<Block*>(raw);
        block->next = nullptr;
        block->capacity = capacity;
        (current_ ? current_->next : blocks_) = block;
        current_ = block;
        blockUsed_ = 0;
    }
    return current_->slot(blockUsed_++);
}

Sprite* SpriteStore::make(const char* name) {
    Sprite* slot = takeSlot();
    if (!slot) return nullptr;
    auto* sprite = new (slot) Sprite;
    std::snprintf(sprite->name, sizeof sprite->name, "%s", name ? name : "");
    sprite->storePrev = last_;
    if (last_)
        last_->storeNext = sprite;
    else
        first_ = sprite;
    last_ = sprite;
    ++count_;
    return sprite;
}

void SpriteStore::destroy(Sprite* sprite) {
    if (!sprite) return;
    (sprite->storePrev ? sprite->storePrev->storeNext : first_) = sprite->storeNext;
    (sprite->storeNext ? sprite->storeNext->storePrev : last_) = sprite->storePrev;
    --count_;
    // The destructor runs before the link is written, because the link overwrites the record's
    // first bytes.
    sprite->~Sprite();
    *reinterpret_cast<void**>(sprite) = freeSlots_;
    freeSlots_ = sprite;
}

void SpriteStore::clear() {
    for (Sprite* s = first_; s;) {
        // Read first, since the record is gone after its destructor.
        Sprite* next = s->storeNext;
        s->~Sprite();
        s = next;
    }
    current_ = blocks_;
    blockUsed_ = 0;
    // The freed slots lie in blocks now handed out afresh; keeping the list would give a slot out
    // twice.
    freeSlots_ = nullptr;
    count_ = 0;
    first_ = last_ = nullptr;
}

SpriteStore::~SpriteStore() {
    clear();
    while (blocks_) freeBytes(std::exchange(blocks_, blocks_->next));
}

}  // namespace tov
