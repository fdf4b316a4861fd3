// The one-time notice of a null port: a subsystem that is not there says so once, not per call.
#pragma once

#include <atomic>

namespace tov {

// Prints "tov: WHAT is not available" on stderr the first time report() is called.
class UnavailableNotice {
  public:
    explicit constexpr UnavailableNotice(const char* what) : what_(what) {}
    void report();
    bool reported() const { return said_.load(std::memory_order_relaxed); }

  private:
    const char* what_;
    std::atomic<bool> said_{false};
};

}  // namespace tov
