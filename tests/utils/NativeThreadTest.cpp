#include "utils/NativeCriticalSection.h"
#include "utils/NativeThread.h"

#include "platform/Clock.h"
#include "utils/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace BrennUtils;
using namespace std::chrono_literals;

namespace {

using testsupport::eventually;

void increment(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }

struct SleepLoop {
    std::atomic<int> rounds{0};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> stoppedEarly{false};
};

void sleepUntilStopped(void* arg) {
    auto* loop = static_cast<SleepLoop*>(arg);
    while (NativeThread::sleepFor(100ms)) ++loop->rounds;
    loop->stoppedEarly = true;
    loop->sawStop = NativeThread::stopRequested();
}

struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> passed{false};
};

// Ignores stop requests until the gate opens.
void waitForGate(void* arg) {
    auto* gate = static_cast<Gate*>(arg);
    while (!gate->open) std::this_thread::sleep_for(1ms);
    gate->passed = true;  // the last touch of the test's state
}

} // namespace

TEST(NativeThread, StartAndJoinTable) {
    NativeThread thread;
    pthread_t out = 0;
    EXPECT_FALSE(thread.createNativeThread(nullptr, nullptr, &out));
    EXPECT_EQ(thread.getHandle(), pthread_t(0));
    EXPECT_EQ(out, pthread_t(0));

    int error = 77;
    EXPECT_FALSE(thread.waitForFinish(&error, false));
    EXPECT_FALSE(thread.waitForFinish(&error, true, 1s));
    EXPECT_EQ(error, 77);
    EXPECT_FALSE(thread.suspendNativeThread(&error));
    EXPECT_FALSE(thread.requestStop());

    std::atomic<int> runs{0};
    ASSERT_TRUE(thread.createNativeThread(&increment, &runs, &out));
    EXPECT_NE(thread.getHandle(), pthread_t(0));
    EXPECT_EQ(out, thread.getHandle());
    EXPECT_TRUE(thread.waitForFinish(&error, false));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(thread.getHandle(), pthread_t(0));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(thread.waitForFinish(&error, false));

    // The same object can run the next thread; no error place is fine.
    ASSERT_TRUE(thread.createNativeThread(&increment, &runs, nullptr));
    EXPECT_TRUE(thread.waitForFinish(nullptr, false, 5s));
    EXPECT_EQ(runs, 2);
}

TEST(NativeThread, CancelStopsTheThreadCooperativelyOnVirtualTime) {
    k3platform::ScopedVirtualClock virtualTime;
    SleepLoop loop;
    NativeThread thread;
    ASSERT_TRUE(thread.createNativeThread(&sleepUntilStopped, &loop, nullptr));
    ASSERT_TRUE(eventually([&] {
        k3platform::Clock::advance(100ms);
        return loop.rounds >= 2;
    }));
    EXPECT_FALSE(NativeThread::stopRequested());

    // Virtual time stands still: only the stop request can end the 100 ms sleep.
    int error = -1;
    EXPECT_TRUE(thread.waitForFinish(&error, true));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(loop.stoppedEarly);
    EXPECT_TRUE(loop.sawStop);
    EXPECT_EQ(thread.getHandle(), pthread_t(0));
}

TEST(NativeThread, BoundedJoinGivesUpOnAThreadThatIgnoresStop) {
    k3platform::ScopedVirtualClock virtualTime;
    Gate gate;
    NativeThread thread;
    ASSERT_TRUE(thread.createNativeThread(&waitForGate, &gate, nullptr));

    int error = 0;
    auto join = std::async(std::launch::async,
                           [&] { return thread.waitForFinish(&error, true, 15s); });
    const auto start = k3platform::Clock::now();
    ASSERT_TRUE(eventually([&] {
        k3platform::Clock::advance(1s);
        return join.wait_for(0ms) == std::future_status::ready;
    }));
    EXPECT_FALSE(join.get());
    EXPECT_GE(k3platform::Clock::now() - start, k3platform::Duration(15s));
    EXPECT_EQ(error, ETIMEDOUT);
    EXPECT_NE(thread.getHandle(), pthread_t(0));

    gate.open = true;
    EXPECT_TRUE(thread.waitForFinish(&error, false, 15s));
    EXPECT_EQ(error, 0);
}

TEST(NativeThread, DestroyingTheHandleLeavesTheThreadRunning) {
    Gate gate;
    std::atomic<int> runs{0};
    {
        NativeThread thread;
        ASSERT_TRUE(thread.createNativeThread(&waitForGate, &gate, nullptr));
        NativeThread second;
        ASSERT_TRUE(second.createNativeThread(&increment, &runs, nullptr));
    }
    gate.open = true;
    EXPECT_TRUE(eventually([&] { return runs == 1 && gate.passed; }));
}

TEST(NativeThread, SleepOutsideANativeThreadUsesThePlatformClock) {
    k3platform::ScopedVirtualClock virtualTime;
    auto sleeper = std::async(std::launch::async, [] { return NativeThread::sleepFor(10s); });
    ASSERT_TRUE(eventually([&] {
        k3platform::Clock::advance(1s);
        return sleeper.wait_for(0ms) == std::future_status::ready;
    }));
    EXPECT_TRUE(sleeper.get());
}

TEST(NativeCriticalSection, NamedLockIsRecursiveAndFreedAfterAsManyLeaves) {
    NativeCriticalSection lock("ViewCreateLock");
    EXPECT_EQ(lock.getName(), "ViewCreateLock");
    lock.enter();
    lock.enter();
    std::atomic<bool> got{false};
    std::thread other([&] {
        AutoAcquireCriticalSection guard(lock);
        got = true;
    });
    lock.leave();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(got) << "still held once by this thread";
    lock.leave();
    other.join();
    EXPECT_TRUE(got);
}

TEST(NativeCriticalSection, LocksNamedAlikeAreIndependent) {
    NativeCriticalSection first("SameName");
    NativeCriticalSection second("SameName");
    AutoAcquireCriticalSection holdFirst(first);
    auto other = std::async(std::launch::async, [&] {
        AutoAcquireCriticalSection guard(second);
        return true;
    });
    ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST(NativeCriticalSection, GuardsExcludeEachOtherNamedAndUnnamed) {
    for (const char* name : {"CounterLock", ""}) {
        NativeCriticalSection lock(name);
        long counter = 0;
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < 5000; ++i) {
                    AutoAcquireCriticalSection guard(lock);
                    ++counter;
                }
            });
        for (auto& w : workers) w.join();
        EXPECT_EQ(counter, 20000) << "lock \"" << name << "\"";
    }
}
