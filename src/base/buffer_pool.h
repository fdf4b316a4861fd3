// The pool of reusable heap byte buffers handed out by size and given back by flag.
#pragma once

#include <cstdint>

namespace tov {

// One buffer of the pool. data holds capacity + 1 bytes at least, so the zero that acquire
// writes after the first length bytes always fits.
struct PoolBuffer {
    int32_t inUse;
    uint8_t* data;
    uint32_t length;    // bytes in use
    uint32_t capacity;  // bytes allocated, not counting the terminating zero byte
};

// Owns every entry and its data; buffers are freed only by destroy() (or the destructor).
// Not locked: users serialise access (the turn, or fileSignal around file reads).
class BufferPool {
  public:
    BufferPool() = default;
    ~BufferPool() { destroy(); }
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // A buffer now in use with length size and data[size] == 0; null when no memory. Free entries
    // are scanned from the back when fromBack is 1 and there are two entries or more, else from
    // the front. size 0xFFFFFFFF (no room for the zero) gets null.
    PoolBuffer* acquire(uint32_t size, int fromBack);
    // acquire, returning its data (null on failure).
    uint8_t* acquireData(uint32_t size, int fromBack);
    // Grows or shrinks the in-use buffer that owns data; the new data pointer, or null when data
    // is unknown, not in use, or memory ran out (the buffer is unchanged then).
    uint8_t* resize(uint8_t* data, uint32_t newSize);
    // Sets an entry's length, growing it when needed; 0 for a null entry or when memory ran out.
    int setLength(PoolBuffer* entry, uint32_t length);
    // Gives back the buffer whose data is data (kept for reuse); unknown pointers and null are
    // ignored.
    void release(const void* data);
    // Gives back one entry (null is ignored).
    void releaseEntry(PoolBuffer* entry);
    // Gives back every entry.
    void releaseAll();
    // Frees every buffer and entry; the pool is empty afterwards and may be used again.
    void destroy();

    uint32_t count() const { return count_; }
    // The entry at index, null when index >= count().
    PoolBuffer* entry(uint32_t index) const { return index < count_ ? entries_[index] : nullptr; }

  private:
    PoolBuffer* findOwner(const void* data) const;

    PoolBuffer** entries_ = nullptr;
    uint32_t count_ = 0;
};

// The process-wide pool that file reading and the sound plug-in's memory callbacks use.
BufferPool& filePool();

}  // namespace tov
