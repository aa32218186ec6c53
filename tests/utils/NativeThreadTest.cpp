/*
 * Runs small procedures on NativeThread objects to pin down starting, joining, cancelling, timing
 * out and throwing, then checks the recursive NativeCriticalSection and its guard. Each procedure
 * gets a void pointer to state that mostly lives on the test's stack and is shared through
 * atomics, so a test has to see the thread finish before that state goes away. Several tests
 * install a virtual clock that moves when they advance it, which lets them tell a sleep that ran
 * out from one that was cut short.
 */
#include "utils/NativeCriticalSection.h"
#include "utils/NativeThread.h"
#include "utils/BrennEvents.h"
#include "utils/BrennLog.h"

#include "platform/Clock.h"
#include "utils/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace BrennUtils;
using namespace std::chrono_literals;

namespace {

using testsupport::eventually;

void increment(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }

// Shared between sleepUntilStopped and its test. `rounds` counts sleeps that ran their full time;
// the two flags record how the loop ended.
struct SleepLoop {
    std::atomic<int> rounds{0};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> stoppedEarly{false};
};

void sleepUntilStopped(void* arg) {
    auto* loop = static_cast<SleepLoop*>(arg);
    while (NativeThread::sleepFor(100ms)) ++loop->rounds;
    // sawStop has to be written last. The test waits for it and then reads stoppedEarly, and after
    // that write the thread no longer touches the struct, which may be about to go out of scope.
    loop->stoppedEarly = true;
    loop->sawStop = NativeThread::stopRequested();
}

// The test sets `open` and the thread answers with `passed`.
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

    // 77 is a marker. With no thread started, joining, cancelling and suspending each return
    // false, and the marker shows that the joins did not write an error.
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
    // A successful join clears the handle, which is why the second join below fails and why the
    // object can start another thread.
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
        // The clock is moved again on every poll because the thread may not have begun its sleep
        // when one step happens. Two completed rounds prove that sleepFor returns true after a
        // full sleep.
        k3platform::Clock::advance(100ms);
        return loop.rounds >= 2;
    }));
    // Asked from the test's own thread, not from the one being run.
    EXPECT_FALSE(NativeThread::stopRequested());

    // Virtual time stands still: only the stop request can end the 100 ms sleep.
    int error = -1;
    EXPECT_TRUE(thread.waitForFinish(&error, true));
    // The cancel form without a time limit does not join, so it has no thread result to report and
    // the -1 stays.
    EXPECT_EQ(error, -1);
    EXPECT_EQ(thread.getHandle(), pthread_t(0));
    // Cancelling returned without a join, so this wait is also what keeps `loop` alive until the
    // thread has finished with it.
    EXPECT_TRUE(eventually([&] { return loop.sawStop.load(); }));
    EXPECT_TRUE(loop.stoppedEarly);
}

namespace {
// A result of -1 means that the wait has not returned yet, and the test's `ended` check relies on
// that. The destructor destroys the event, so the thread must be out of its wait before this
// object goes.
struct EventWait {
    Brenn_Event_t event = EventUtils::CreateEvnt();
    std::atomic<int> result{-1};
    ~EventWait() { EventUtils::DestroyEvent(event); }
};

void waitOnEvent(void* arg) {
    auto* wait = static_cast<EventWait*>(arg);
    wait->result = EventUtils::WaitforEvent(wait->event, 3000);
}
} // namespace

// The cancel form neither waits for the thread nor reports a join: it hands
// the thread its stop and clears the handle. A thread waiting on an event
// wakes at once; one that never looks at its stop flag ends when it ends.
TEST(NativeThread, CancelReturnsAtOnceAndTheThreadEndsAtItsNextWait) {
    k3platform::ScopedVirtualClock virtualTime;
    EventWait wait;
    Gate gate;
    struct Row {
        const char* what;
        void (*proc)(void*);
        void* arg;
        std::function<bool()> ended;
        bool stopEndsIt;
        std::function<void()> release;  // ends the thread when the stop does not
    } rows[] = {
        {"waits on an event", &waitOnEvent, &wait, [&] { return wait.result != -1; }, true,
         [] { k3platform::Clock::advance(3s); }},
        {"ignores its stop flag", &waitForGate, &gate, [&] { return gate.passed.load(); }, false,
         [&] { gate.open = true; }},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        NativeThread thread;
        ASSERT_TRUE(thread.createNativeThread(row.proc, row.arg, nullptr));
        if (row.stopEndsIt) {
            // In its wait: every participant waits for a deadline ahead.
            ASSERT_TRUE(eventually([] { return k3platform::Clock::participantsIdle(); }));
        }
        int error = 77;
        // The cancel runs on a helper thread, so a call that blocks shows up as a missed limit of
        // two real seconds and the test can still react.
        auto cancel = std::async(std::launch::async, [&] { return thread.waitForFinish(&error, true); });
        const bool atOnce = cancel.wait_for(2s) == std::future_status::ready;
        EXPECT_TRUE(atOnce) << "the caller was held";
        // If the cancel is stuck waiting for the thread, ending the thread lets cancel.get() below
        // return instead of hanging.
        if (!atOnce) row.release();
        EXPECT_TRUE(cancel.get());
        EXPECT_EQ(error, 77);
        EXPECT_EQ(thread.getHandle(), pthread_t(0));
        if (row.stopEndsIt) {
            // Virtual time stands still: only the stop can end the 3 s wait.
            EXPECT_TRUE(eventually(row.ended));
        } else {
            // The gate is still closed, so the thread must still be running although the cancel
            // has returned: proof that it did not wait.
            EXPECT_FALSE(row.ended());
            row.release();
            EXPECT_TRUE(eventually(row.ended));
        }
        // Whatever failed above, the thread has to end before `wait` and `gate` are destroyed,
        // because it holds a pointer to one of them.
        if (!row.ended()) row.release();
        ASSERT_TRUE(eventually(row.ended));
    }
    EXPECT_EQ(wait.result, BrennEventsIntl::kError) << "woken by the stop, not signalled";
}

TEST(NativeThread, BoundedJoinGivesUpOnAThreadThatIgnoresStop) {
    k3platform::ScopedVirtualClock virtualTime;
    Gate gate;
    NativeThread thread;
    ASSERT_TRUE(thread.createNativeThread(&waitForGate, &gate, nullptr));

    int error = 0;
    // The join blocks on virtual time, so it needs its own thread while this one moves the clock.
    auto join = std::async(std::launch::async,
                           [&] { return thread.waitForFinish(&error, true, 15s); });
    // Nothing advances the clock before the loop, so it does not matter whether the join has begun
    // yet. A late start can only make the measured time longer than 15 s, never shorter.
    const auto start = k3platform::Clock::now();
    ASSERT_TRUE(eventually([&] {
        k3platform::Clock::advance(1s);
        return join.wait_for(0ms) == std::future_status::ready;
    }));
    EXPECT_FALSE(join.get());
    EXPECT_GE(k3platform::Clock::now() - start, k3platform::Duration(15s));
    EXPECT_EQ(error, ETIMEDOUT);
    // A join that times out keeps the handle, so the same thread can be joined again once the gate
    // is open. That second join replaces ETIMEDOUT with 0.
    EXPECT_NE(thread.getHandle(), pthread_t(0));

    gate.open = true;
    EXPECT_TRUE(thread.waitForFinish(&error, false, 15s));
    EXPECT_EQ(error, 0);
}

TEST(NativeThread, DestroyingTheHandleLeavesTheThreadRunning) {
    // Declared outside the inner block because both threads go on using them after their
    // NativeThread objects are destroyed.
    Gate gate;
    std::atomic<int> runs{0};
    {
        NativeThread thread;
        ASSERT_TRUE(thread.createNativeThread(&waitForGate, &gate, nullptr));
        NativeThread second;
        ASSERT_TRUE(second.createNativeThread(&increment, &runs, nullptr));
    }
    // The gate opens after the block has ended. A destructor that joined would therefore never
    // return, since the first thread cannot finish before this line.
    gate.open = true;
    EXPECT_TRUE(eventually([&] { return runs == 1 && gate.passed; }));
}

namespace {
// Guards g_lines, which is filled from the logger callback and read by the test.
std::mutex g_linesLock;
std::vector<std::pair<int, std::string>> g_lines;

// Stands in for the logger. It formats the printf-style arguments itself and cuts the text at 511
// characters plus the terminator.
void keepLine(int level, const char*, const char*, const char*, const char*, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::lock_guard lock(g_linesLock);
    g_lines.emplace_back(level, text);
}

// The line break in the text lets the test see that it is logged as the two characters \n and does
// not split the line.
void throwText(void*) { throw std::runtime_error("out of\nmemory"); }
// Not derived from std::exception, so there is no what() to log and the second wording is
// expected.
void throwNumber(void*) { throw 7; }
} // namespace

// What a thread throws ends that thread, with a level-50 line: never the process.
TEST(NativeThread, AThreadThatThrowsEndsAloneWithALevel50Line) {
    // The function travels as a void pointer, so the compiler cannot check its signature. A change
    // to the parameters of keepLine has to match what the logger calls.
    BrennUtils::SetLogger(reinterpret_cast<void*>(&keepLine), nullptr);
    for (void (*proc)(void*) : {&throwText, &throwNumber}) {
        NativeThread thread;
        ASSERT_TRUE(thread.createNativeThread(proc, nullptr, nullptr));
        int error = -1;
        EXPECT_TRUE(thread.waitForFinish(&error, false, 5s));
        // A thread that threw still joins normally, with error 0; the log line is the trace of the
        // failure checked here.
        EXPECT_EQ(error, 0);
    }
    BrennUtils::SetLogger(nullptr, nullptr);
    std::lock_guard lock(g_linesLock);
    // Each thread is joined before the next one starts, so the order of the two lines is fixed.
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], (std::pair<int, std::string>{50, "a thread ended by an exception: out of\\nmemory"}));
    EXPECT_EQ(g_lines[1], (std::pair<int, std::string>{50, "a thread ended by an unknown exception"}));
}

TEST(NativeThread, SleepOutsideANativeThreadUsesThePlatformClock) {
    k3platform::ScopedVirtualClock virtualTime;
    // std::async supplies a thread that NativeThread did not create. The sleep still follows the
    // virtual clock and returns true once at least ten steps of 1 s have passed.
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
    // Entering again on the same thread does not block but has to be matched: two enters need two
    // leaves, and after the first leave the other thread must still be shut out.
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
    // The second lock is taken from another thread on purpose. The lock is recursive, so on this
    // thread it would succeed even if both names led to one lock.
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
        // Deliberately not atomic: the guard alone protects it. Four workers times 5000 rounds
        // give 20000, and a lost update would make it less.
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
