/*
 * Pins down how the virtual clock behaves: time stands still while the thread really sleeps, and a
 * timed wait gives up on virtual time rather than real time. The last test runs without a virtual
 * clock.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace k3platform;
using namespace std::chrono_literals;

TEST(Clock, VirtualTimeMovesOnlyWhenAdvanced) {
    ScopedVirtualClock virtualTime;
    const TimePoint start = Clock::now();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Clock::now(), start);
    Clock::advance(15s);
    EXPECT_EQ(Clock::now() - start, Duration(15s));
}

TEST(Clock, TimedWaitWakesWhenVirtualDeadlinePasses) {
    ScopedVirtualClock virtualTime;
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> finished{false};
    bool result = true;
    std::thread waiter([&] {
        std::unique_lock lock(m);
        result = Clock::waitFor(lock, cv, 15s, [] { return false; });
        finished = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(finished);
    // 14 of the 15 seconds leave the wait pending. The next second lands exactly on the deadline,
    // which already counts as passed.
    Clock::advance(14s);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(finished);
    Clock::advance(1s);
    waiter.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(result);
}

TEST(Clock, TimedWaitReturnsAsSoonAsPredicateHolds) {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::thread signaller([&] {
        std::lock_guard lock(m);
        ready = true;
        cv.notify_one();
    });
    std::unique_lock lock(m);
    // If the signaller notified before this thread got the lock, the predicate is already true and
    // the missed notification does no harm.
    EXPECT_TRUE(Clock::waitFor(lock, cv, 10s, [&] { return ready; }));
    lock.unlock();
    signaller.join();
}
