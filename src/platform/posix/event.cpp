// Auto- and manual-reset events on a mutex and a condition variable, with a cooperative stop.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/platform.h"

namespace tov::platform {

// Lets threads block until another thread signals or stops them. set(), reset() and stop() change
// two flags under one mutex, and wait() sleeps on the condition variable until either flag is up.
// The reset kind decides whether a successful wait uses up the signal. A stop is permanent, since
// nothing here clears that flag.
struct Event::State {
    std::mutex mutex;
    std::condition_variable changed;
    Reset reset;
    bool signalled;
    bool stopped = false;
    std::string name;
};

Event::Event(Reset reset, bool initiallySignalled, std::string name)
    : state_(std::make_unique<State>()) {
    state_->reset = reset;
    state_->signalled = initiallySignalled;
    state_->name = std::move(name);
}

Event::~Event() = default;

void Event::set() {
    {
        std::lock_guard lock(state_->mutex);
        state_->signalled = true;
    }
    // An auto-reset event lets exactly one waiter through; a manual one lets all through.
    if (state_->reset == Reset::Auto)
        state_->changed.notify_one();
    else
        state_->changed.notify_all();
}

void Event::reset() {
    std::lock_guard lock(state_->mutex);
    state_->signalled = false;
}

WaitResult Event::wait(uint32_t timeoutMs) {
    std::unique_lock lock(state_->mutex);
    auto ready = [this] { return state_->stopped || state_->signalled; };
    if (timeoutMs == kInfinite) {
        state_->changed.wait(lock, ready);
    } else if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return WaitResult::Timeout;
    }
    // Stop is tested first, so a stopped event reports Stopped even while signalled, and its
    // signal stays unconsumed.
    if (state_->stopped) return WaitResult::Stopped;
    // Still under the lock that guarded the check, so two waiters cannot both take one signal.
    if (state_->reset == Reset::Auto) state_->signalled = false;
    return WaitResult::Signalled;
}

void Event::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
    }
    state_->changed.notify_all();
}

bool Event::stopped() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopped;
}

const std::string& Event::name() const {
    return state_->name;
}

}  // namespace tov::platform
