// Tests of the virtual clock and of events: auto and manual reset, timeouts, the cooperative stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace tov::platform {
namespace {

struct VirtualClock {
    VirtualClock() { useVirtualClock(true); }
    ~VirtualClock() { useVirtualClock(false); }
};

TEST(Clock, VirtualClockMovesOnlyBySleepAndAdvance) {
    VirtualClock clock;
    EXPECT_TRUE(virtualClockActive());
    EXPECT_EQ(nowMs(), 0u);
    auto start = std::chrono::steady_clock::now();
    sleepMs(5000);  // must not take real time
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(nowMs(), 5000u);
    advanceVirtualClock(17);
    EXPECT_EQ(nowMs(), 5017u);
    useVirtualClock(true);  // switching on again starts over at 0
    EXPECT_EQ(nowMs(), 0u);
}

TEST(Clock, RealClockAdvancesWithSleep) {
    ASSERT_FALSE(virtualClockActive());
    uint32_t before = nowMs();
    sleepMs(20);
    uint32_t elapsed = nowMs() - before;  // unsigned difference survives the wrap
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 2000u);
}

// Runs waiters threads that each wait once on event and count how many were let through.
struct Waiters {
    std::vector<std::thread> threads;
    std::atomic<int> signalled{0}, stopped{0}, timedOut{0};

    Waiters(Event& event, int count, uint32_t timeoutMs = kInfinite) {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&, timeoutMs] {
                switch (event.wait(timeoutMs)) {
                    case WaitResult::Signalled:
                        ++signalled;
                        break;
                    case WaitResult::Stopped:
                        ++stopped;
                        break;
                    case WaitResult::Timeout:
                        ++timedOut;
                        break;
                }
            });
    }
    int done() const { return signalled + stopped + timedOut; }
    void settle() const { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
    void join() {
        for (auto& t : threads) t.join();
    }
};

TEST(Event, AutoResetLetsOneWaiterThroughPerSet) {
    Event event(Event::Reset::Auto, false, "auto");
    EXPECT_EQ(event.name(), "auto");
    Waiters waiters(event, 3);
    waiters.settle();
    event.set();
    waiters.settle();
    EXPECT_EQ(waiters.signalled, 1);
    // A set on an event that is still signalled is not counted twice, as on Windows: each set
    // is given time to be taken.
    event.set();
    waiters.settle();
    EXPECT_EQ(waiters.signalled, 2);
    event.set();
    waiters.join();
    EXPECT_EQ(waiters.signalled, 3);
    // Each wait consumed its signal.
    EXPECT_EQ(event.wait(0), WaitResult::Timeout);
}

TEST(Event, AutoResetKeepsASignalUntilSomeoneWaits) {
    Event event(Event::Reset::Auto, true);
    EXPECT_EQ(event.wait(0), WaitResult::Signalled);
    EXPECT_EQ(event.wait(0), WaitResult::Timeout);
    event.set();
    event.reset();
    EXPECT_EQ(event.wait(0), WaitResult::Timeout);
}

TEST(Event, ManualResetLetsEveryWaiterThroughUntilReset) {
    Event event(Event::Reset::Manual, false);
    Waiters waiters(event, 4);
    waiters.settle();
    EXPECT_EQ(waiters.done(), 0);
    event.set();
    waiters.join();
    EXPECT_EQ(waiters.signalled, 4);
    EXPECT_EQ(event.wait(0), WaitResult::Signalled);  // still set
    event.reset();
    EXPECT_EQ(event.wait(0), WaitResult::Timeout);
}

TEST(Event, TimedWaitTimesOut) {
    Event event(Event::Reset::Auto, false);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.wait(50), WaitResult::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

TEST(Event, StopWakesEveryWaiterAndEndsLaterWaits) {
    for (auto reset : {Event::Reset::Auto, Event::Reset::Manual}) {
        Event event(reset, false);
        Waiters endless(event, 3);
        Waiters timed(event, 2, 60000);
        endless.settle();
        EXPECT_FALSE(event.stopped());
        event.stop();
        endless.join();
        timed.join();
        EXPECT_EQ(endless.stopped, 3);
        EXPECT_EQ(timed.stopped, 2);
        EXPECT_TRUE(event.stopped());
        // A signal after the stop does not undo it.
        event.set();
        EXPECT_EQ(event.wait(), WaitResult::Stopped);
        EXPECT_EQ(event.wait(0), WaitResult::Stopped);
    }
}

}  // namespace
}  // namespace tov::platform
