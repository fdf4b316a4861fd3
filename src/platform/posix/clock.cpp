// The millisecond clock (real or virtual) and sleep.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace tov::platform {

namespace {
std::atomic<bool> gVirtual{false};
std::atomic<uint32_t> gVirtualNow{0};
}  // namespace

uint32_t nowMs() {
    if (gVirtual.load(std::memory_order_acquire)) return gVirtualNow.load();
    // Like the Windows multimedia clock: milliseconds of a monotonic clock, wrapping at 2^32.
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void sleepMs(uint32_t ms) {
    if (gVirtual.load(std::memory_order_acquire)) {
        gVirtualNow.fetch_add(ms);
        // Let other threads run, as a real sleep would, without spending real time.
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void useVirtualClock(bool on) {
    if (on) gVirtualNow.store(0);
    gVirtual.store(on, std::memory_order_release);
}

bool virtualClockActive() {
    return gVirtual.load(std::memory_order_acquire);
}

void advanceVirtualClock(uint32_t ms) {
    gVirtualNow.fetch_add(ms);
}

}  // namespace tov::platform
