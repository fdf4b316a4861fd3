// The growable array of borrowed pointers.
#pragma once

#include <cstdint>
#include <utility>

#include "base/allocation.h"

namespace tov {

// An array of T* that grows one slot at a time. It owns its array, never the pointed-to items.
// Move-only.
template <class T>
class PtrVector {
  public:
    // Allocates initialCapacity slots when it is at least 1 (capacity() stays 0 when that fails).
    explicit PtrVector(uint32_t initialCapacity = 0) {
        if (initialCapacity >= 1) {
            items_ = static_cast<T**>(allocateBytes(sizeof(T*) * initialCapacity));
            if (items_) capacity_ = initialCapacity;
        }
    }
    ~PtrVector() { release(); }
    PtrVector(PtrVector&& other) noexcept
        : items_(std::exchange(other.items_, nullptr)),
          count_(std::exchange(other.count_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    PtrVector& operator=(PtrVector&& other) noexcept {
        if (this != &other) {
            release();
            items_ = std::exchange(other.items_, nullptr);
            count_ = std::exchange(other.count_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    PtrVector(const PtrVector&) = delete;
    PtrVector& operator=(const PtrVector&) = delete;

    // Appends p; 1, or 0 when the array could not grow (the vector is unchanged then).
    int push(T* p) {
        if (count_ == capacity_) {
            if (capacity_ == UINT32_MAX) return 0;
            T** grown = static_cast<T**>(reallocateBytes(items_, sizeof(T*) * (capacity_ + 1u)));
            if (!grown) return 0;
            items_ = grown;
            ++capacity_;
        }
        items_[count_++] = p;
        return 1;
    }
    // 1 when some item equals p, else 0.
    int contains(const T* p) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (items_[i] == p) return 1;
        return 0;
    }
    // Forgets the items; the storage is kept.
    void clear() { count_ = 0; }
    // Frees the storage; every field becomes 0.
    void release() {
        freeBytes(items_);
        items_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

    T** items() const { return items_; }
    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    // The item at index; index must be below count().
    T* operator[](uint32_t index) const { return items_[index]; }
    T** begin() const { return items_; }
    T** end() const { return items_ + count_; }

  private:
    T** items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

}  // namespace tov
