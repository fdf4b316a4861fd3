// A buffer of the process-wide file pool held by one owner and given back when it goes.
#pragma once

#include <cstdint>
#include <utility>

#include "base/buffer_pool.h"

namespace tov {

// Owns one in-use entry of filePool() (or nothing) and releases it on destruction. Move-only.
class PooledBytes {
  public:
    PooledBytes() = default;
    explicit PooledBytes(PoolBuffer* entry) : entry_(entry) {}
    ~PooledBytes() { reset(); }
    PooledBytes(PooledBytes&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}
    PooledBytes& operator=(PooledBytes&& other) noexcept {
        if (this != &other) {
            reset();
            entry_ = std::exchange(other.entry_, nullptr);
        }
        return *this;
    }
    PooledBytes(const PooledBytes&) = delete;
    PooledBytes& operator=(const PooledBytes&) = delete;

    // A buffer of size bytes (plus the pool's terminating zero); empty when memory ran out.
    static PooledBytes acquire(uint32_t size, int fromBack = 0) {
        return PooledBytes(filePool().acquire(size, fromBack));
    }

    explicit operator bool() const { return entry_ != nullptr; }
    uint8_t* data() const { return entry_ ? entry_->data : nullptr; }
    uint32_t size() const { return entry_ ? entry_->length : 0; }
    PoolBuffer* entry() const { return entry_; }
    // Hands the entry to the caller, who then releases it through filePool().
    PoolBuffer* release() { return std::exchange(entry_, nullptr); }
    void reset() {
        if (entry_) filePool().releaseEntry(std::exchange(entry_, nullptr));
    }

  private:
    PoolBuffer* entry_ = nullptr;
};

}  // namespace tov
