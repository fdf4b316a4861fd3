// The engine's raw heap calls and their test switch.
#include "base/allocation.h"

#include <atomic>
#include <cstdlib>

namespace tov {

namespace {
std::atomic<int> gSuccessesLeft{-1};

// False when the test switch says this allocation must fail.
bool allowed() {
    int left = gSuccessesLeft.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0) return false;
        if (gSuccessesLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return true;
    }
    return true;
}
}  // namespace

void* allocateBytes(size_t size) {
    return allowed() ? std::malloc(size ? size : 1) : nullptr;
}

void* reallocateBytes(void* block, size_t size) {
    return allowed() ? std::realloc(block, size ? size : 1) : nullptr;
}

void freeBytes(void* block) {
    std::free(block);
}

void failAllocationsAfter(int successes) {
    gSuccessesLeft.store(successes < 0 ? -1 : successes, std::memory_order_relaxed);
}

}  // namespace tov
