// The one-time notice of a null port.
#include "base/unavailable.h"

#include <cstdio>

namespace tov {

void UnavailableNotice::report() {
    if (said_.exchange(true, std::memory_order_relaxed)) return;
    std::fprintf(stderr, "tov: %s is not available\n", what_);
}

}  // namespace tov
