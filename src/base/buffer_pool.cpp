// The pool of reusable heap byte buffers, and the process-wide pool for file reading.
#include "base/buffer_pool.h"

#include "base/allocation.h"

namespace tov {

// Matches only the start address of a buffer, not a pointer inside it. Null is refused first,
// because entries whose allocation failed hold null data and would match it.
PoolBuffer* BufferPool::findOwner(const void* data) const {
    if (!data) return nullptr;
    for (uint32_t i = 0; i < count_; ++i)
        if (entries_[i]->data == data) return entries_[i];
    return nullptr;
}

PoolBuffer* BufferPool::acquire(uint32_t size, int fromBack) {
    if (size == UINT32_MAX) return nullptr;
    const bool backwards = fromBack == 1 && count_ >= 2;
    for (uint32_t k = 0; k < count_; ++k) {
        PoolBuffer* e = entries_[backwards ? count_ - 1 - k : k];
        if (e->inUse) continue;
        // The capacity leaves out the terminating byte, so the zero at data[size] still fits when
        // size equals the capacity.
        if (e->data && e->capacity >= size) {
            e->data[size] = 0;
            e->length = size;
            e->inUse = 1;
            return e;
        }
        // The first free entry that is too small is grown at once, even if a later one would fit:
        // with free capacities 10 and 100, acquire(50, 0) grows the first to 50.
        auto* grown = static_cast<uint8_t*>(reallocateBytes(e->data, size + size_t{1}));
        if (!grown) {
            // The old block is given up rather than kept half-accounted.
            freeBytes(e->data);
            // Clearing these keeps destroy from freeing the block twice, and a later acquire can
            // start this entry afresh.
            e->data = nullptr;
            e->length = 0;
            e->capacity = 0;
            continue;
        }
        e->data = grown;
        e->capacity = e->length = size;
        e->data[size] = 0;
        e->inUse = 1;
        return e;
    }

    if (count_ == UINT32_MAX) return nullptr;
    auto** grownEntries =
        static_cast<PoolBuffer**>(reallocateBytes(entries_, sizeof(PoolBuffer*) * (count_ + 1u)));
    if (!grownEntries) return nullptr;
    // Stored before the next allocation can fail, since the reallocation may have moved the array;
    // on failure the extra slot lies beyond count_ and stays unused.
    entries_ = grownEntries;
    auto* e = static_cast<PoolBuffer*>(allocateBytes(sizeof(PoolBuffer)));
    if (!e) return nullptr;  // the count was not raised yet
    *e = PoolBuffer{0, nullptr, 0, 0};
    // Counting the entry before its data exists lets destroy free it if the next allocation fails.
    entries_[count_++] = e;
    e->data = static_cast<uint8_t*>(allocateBytes(size + size_t{1}));
    if (!e->data) return nullptr;  // the entry stays, free and empty
    e->data[size] = 0;
    e->length = e->capacity = size;
    e->inUse = 1;
    return e;
}

uint8_t* BufferPool::acquireData(uint32_t size, int fromBack) {
    PoolBuffer* e = acquire(size, fromBack);
    return e ? e->data : nullptr;
}

// Growing keeps one byte beyond the capacity, as acquire does, so that a later acquire of the
// full capacity can write its terminating zero inside the block.
uint8_t* BufferPool::resize(uint8_t* data, uint32_t newSize) {
    PoolBuffer* e = findOwner(data);
    if (!e || !e->inUse) return nullptr;
    if (e->capacity < newSize) {
        if (newSize == UINT32_MAX) return nullptr;
        auto* grown = static_cast<uint8_t*>(reallocateBytes(e->data, newSize + size_t{1}));
        if (!grown) return nullptr;
        e->data = grown;
        e->length = e->capacity = newSize;
        return grown;
    }
    // Within the capacity only the length changes; unlike acquire, no zero is written after it.
    e->length = newSize;
    return e->data;
}

int BufferPool::setLength(PoolBuffer* entry, uint32_t length) {
    if (!entry) return 0;
    // An entry without data goes on to the allocation below even for length 0.
    if (entry->data && entry->capacity >= length) {
        entry->length = length;
        return 1;
    }
    if (length == UINT32_MAX) return 0;
    auto* grown = static_cast<uint8_t*>(reallocateBytes(entry->data, length + size_t{1}));
    if (!grown) return 0;
    entry->data = grown;
    entry->length = entry->capacity = length;
    return 1;
}

void BufferPool::release(const void* data) {
    if (PoolBuffer* e = findOwner(data)) e->inUse = 0;
}

void BufferPool::releaseEntry(PoolBuffer* entry) {
    if (entry) entry->inUse = 0;
}

void BufferPool::releaseAll() {
    for (uint32_t i = 0; i < count_; ++i) entries_[i]->inUse = 0;
}

void BufferPool::destroy() {
    for (uint32_t i = 0; i < count_; ++i) {
        freeBytes(entries_[i]->data);
        freeBytes(entries_[i]);
    }
    freeBytes(entries_);
    // Resetting both lets the destructor run after an explicit destroy without freeing anything
    // again.
    entries_ = nullptr;
    count_ = 0;
}

BufferPool& filePool() {
    static BufferPool pool;
    return pool;
}

}  // namespace tov
