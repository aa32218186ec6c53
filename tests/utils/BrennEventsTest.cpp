/*
 * Checks the results of WaitforEvent: 0 for a signal, 1 for a time-out and 2 for a null handle.
 * Most waits run on a std::async thread while the test thread signals the event or moves a virtual
 * clock, so long time-outs cost no real time. The fixture creates one event for each test and
 * destroys it afterwards, which needs every waiter to have finished by then. Several tests end
 * with a zero wait to prove that no signal is left over.
 */
#include "utils/BrennEvents.h"

#include "platform/Clock.h"
#include "utils/Eventually.h"
#include "utils/BrennLog.h"
#include "utils/RecordingLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace BrennUtils;
using namespace BrennUtils::EventUtils;
using namespace std::chrono_literals;

namespace {

using testsupport::eventually;

struct BrennEvents : ::testing::Test {
    Brenn_Event_t event = nullptr;
    void SetUp() override {
        event = CreateEvnt();
        ASSERT_NE(event, nullptr);
    }
    void TearDown() override { EXPECT_EQ(DestroyEvent(event), 0); }
};

} // namespace

TEST_F(BrennEvents, AutoResetWithoutCountingSignals) {
    struct Step { int sets; long long timeout; int result; };
    // All steps share one event, so a signal left by one step would show in the next. Two sets
    // followed by two zero waits give 0 and then 1, because signals do not add up. A set event
    // satisfies negative time-outs too, while -7 without a signal returns 1 instead of waiting for
    // ever as -1 does.
    for (const Step& s : {Step{0, 0, 1}, Step{1, 0, 0}, Step{0, 0, 1}, Step{2, 0, 0},
                          Step{0, 0, 1}, Step{1, 5, 0}, Step{1, -1, 0}, Step{1, -7, 0},
                          Step{0, -7, 1}}) {
        for (int i = 0; i < s.sets; ++i) SetEvnt(event);
        EXPECT_EQ(WaitforEvent(event, s.timeout), s.result)
            << s.sets << " sets, wait " << s.timeout;
    }
}

TEST(BrennEventsHandles, NullHandlesFailWithTheirLogLines) {
    testsupport::RecordingLogger hook;
    SetLogger(nullptr, &hook);
    EXPECT_EQ(WaitforEvent(nullptr, 5), 2);
    SetEvnt(nullptr);
    EXPECT_EQ(DestroyEvent(nullptr), -1);
    // Unhooked before the recorder goes out of scope, as the log would otherwise keep a pointer to
    // a dead object.
    SetLogger(nullptr, nullptr);
    EXPECT_EQ(hook.lines, (std::vector<std::string>{
                              "50 BrennEvents: NULL Brenn_Event_t object passed in WaitforEvent ",
                              "50 BrennEvents: NULL Brenn_Event_t object passed in SetEvnt ",
                              "50 BrennEvents: NULL Brenn_Event_t object passed in DestroyEvent "}));
}

TEST_F(BrennEvents, SetReleasesALongWaitAtOnceOnVirtualTime) {
    k3platform::ScopedVirtualClock virtualTime;
    auto waiter = std::async(std::launch::async, [&] { return WaitforEvent(event, 15000); });
    // Gives the waiter time to block. If it has not, the signal stays set and the wait still
    // returns 0.
    std::this_thread::sleep_for(10ms);
    SetEvnt(event);
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 0);

    auto forever = std::async(std::launch::async, [&] { return WaitforEvent(event, -1); });
    // Not even an hour on the clock may end a wait of -1. The 20 ms of real time below let a wrong
    // wake-up show.
    k3platform::Clock::advance(1h);
    EXPECT_EQ(forever.wait_for(20ms), std::future_status::timeout);
    SetEvnt(event);
    ASSERT_EQ(forever.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(forever.get(), 0);
}

TEST_F(BrennEvents, TimesOutOnlyWhenTheClockPassesTheDeadline) {
    k3platform::ScopedVirtualClock virtualTime;
    const auto start = k3platform::Clock::now();
    auto waiter = std::async(std::launch::async, [&] { return WaitforEvent(event, 15000); });
    // The waiter may read the clock only after some advances, so time moves in steps until it
    // returns. It takes at least 30 steps of 500 ms to reach 15 s.
    ASSERT_TRUE(eventually([&] {
        k3platform::Clock::advance(500ms);
        return waiter.wait_for(0ms) == std::future_status::ready;
    }));
    // The start was read before the waiter existed, so its deadline cannot lie before start plus
    // 15 s.
    EXPECT_GE(k3platform::Clock::now() - start, k3platform::Duration(15s));
    EXPECT_EQ(waiter.get(), 1);
}

TEST_F(BrennEvents, OneSignalReleasesExactlyOneOfTwoWaiters) {
    // Nobody advances this clock, so the 60 s waits can end only through a signal.
    k3platform::ScopedVirtualClock virtualTime;
    std::atomic<int> released{0};
    auto wait = [&] {
        int r = WaitforEvent(event, 60000);
        if (r == 0) ++released;
        return r;
    };
    auto first = std::async(std::launch::async, wait);
    auto second = std::async(std::launch::async, wait);
    std::this_thread::sleep_for(10ms);

    SetEvnt(event);
    ASSERT_TRUE(eventually([&] { return released == 1; }));
    // Leaves time for a second waiter to be released by mistake before the count is checked again.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(released, 1) << "one signal released two waits";

    SetEvnt(event);
    ASSERT_TRUE(eventually([&] { return released == 2; }));
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), 0);
    EXPECT_EQ(WaitforEvent(event, 0), 1);
}

TEST_F(BrennEvents, SignalAtTheTimeOutIsTakenByThatWait) {
    k3platform::ScopedVirtualClock virtualTime;
    auto waiter = std::async(std::launch::async, [&] { return WaitforEvent(event, 1000); });
    std::this_thread::sleep_for(10ms);
    // Both happen before the waiter looks again: it must report the signal.
    SetEvnt(event);
    k3platform::Clock::advance(1s);
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 0);
    // The wait must have used the signal up, not just noticed it.
    EXPECT_EQ(WaitforEvent(event, 0), 1);
}

TEST_F(BrennEvents, NoSignalIsLostWhenSignalsRaceShortTimeOuts) {
    // Real time, 1 ms waits: many signals land as a wait times out. Each one
    // must be taken by exactly one wait, so the count comes out even.
    constexpr int kSignals = 300;
    std::atomic<int> taken{0};
    std::thread consumer([&] {
        // A real-time limit, so that a lost signal ends in a failed count and not in a join that
        // hangs.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (taken < kSignals && std::chrono::steady_clock::now() < end)
            if (WaitforEvent(event, 1) == 0) ++taken;
    });
    for (int i = 0; i < kSignals; ++i) {
        SetEvnt(event);
        // The next signal waits until this one is counted, since two pending signals would merge
        // into one and spoil the total.
        if (!eventually([&] { return taken == i + 1; }, 2000ms)) break;
    }
    consumer.join();
    EXPECT_EQ(taken, kSignals);
    EXPECT_EQ(WaitforEvent(event, 0), 1);
}
