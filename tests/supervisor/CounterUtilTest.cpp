// The periodic-callback table on its own, on the virtual clock.
#include "core/CounterUtil.h"
#include "core/Log.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;

// Keeps only the category and the formatted text, which is what the tests compare. Text longer
// than 511 characters is cut.
void recordLog(int, const char*, const char* category, const char*, const char*, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_lines.push_back(std::string(category) + ": " + text);
}

// The virtual clock is declared before the table, so it is in place when the table is built and
// time moves only through advance(). The log hook is global and is cleared after each test.
struct CounterUtilTest : ::testing::Test {
    k3platform::ScopedVirtualClock clock;
    CounterUtil table{15};
    int fired = 0;
    counterItem::Callback count = [this](counterItem&) { ++fired; };

    void SetUp() override {
        g_lines.clear();
        kLogMessageFnPtr = &recordLog;
    }
    void TearDown() override { kLogMessageFnPtr = nullptr; }
    void advance(int seconds) { k3platform::Clock::advance(std::chrono::seconds(seconds)); }
};

TEST_F(CounterUtilTest, ThePingEntryIsDueInEveryCycle) {
    table.registerCallback(15, count, kDesktopServicePing, true, true);
    // This is a copy and does not follow later refreshes, so the tick count is read from the table
    // again at the end.
    const auto item = table.items().front();
    EXPECT_EQ(item.maxTicks, 1u);
    EXPECT_EQ(item.intervalSeconds, 0u);
    for (int i = 1; i <= 3; ++i) {
        table.periodicRefresh();
        EXPECT_EQ(fired, i);
    }
    EXPECT_EQ(table.items().front().tickCount, 0u);
}

TEST_F(CounterUtilTest, AnIntervalEntryFiresOnlyOnceMoreThanItsIntervalHasPassed) {
    // With the last flag false, 60000 is an interval in milliseconds, that is 60 seconds on the
    // clock. A refresh that does not fire still adds a tick.
    table.registerCallback(60000, count, kDesktopServicePing, true, false);
    advance(60);
    table.periodicRefresh();
    EXPECT_EQ(fired, 0) << "exactly 60 s is not more than 60 s";
    EXPECT_EQ(table.items().front().tickCount, 1u);
    advance(1);
    table.periodicRefresh();
    EXPECT_EQ(fired, 1);
    table.periodicRefresh();
    EXPECT_EQ(fired, 1) << "the timer starts again at the firing";
}

TEST_F(CounterUtilTest, ARetryTimeHoldsTheEntryThenFiresItWithALogLine) {
    table.registerCallback(15, [&](counterItem& item) {
        ++fired;
        // Only the first firing asks for a 30 second wait. The second sets none, so retryAt is
        // back at 0 afterwards.
        if (fired == 1) item.setRetryableInterval(30);
    }, kDesktopServicePing, true, true);
    table.periodicRefresh();
    ASSERT_EQ(fired, 1);
    table.periodicRefresh();
    table.periodicRefresh();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(table.items().front().tickCount, 2u) << "held cycles still count";
    // Reaching the retry time is enough: the entry fires at exactly 30 seconds, whereas an
    // interval has to be exceeded.
    advance(30);
    table.periodicRefresh();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(table.items().front().retryAt, 0);
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines.back(), "CounterUtil: Retrying periodic signal-> 0 again");
}

TEST_F(CounterUtilTest, AForcedInvalidEntryFiresOnceAndIsThenRemoved) {
    table.registerCallback(15, count, kDesktopServicePing, true, true);
    table.makeItemInvalid(kDesktopServicePing);
    // Forcing overrides the invalid state for one firing. The same refresh then drops the entry,
    // so the next one finds nothing to call.
    table.forceTriggerAndResetTimer(kDesktopServicePing);
    table.periodicRefresh();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(table.items().empty());
    table.periodicRefresh();
    EXPECT_EQ(fired, 1);
}

TEST_F(CounterUtilTest, InvalidEntriesNeverFireByTimerAndValidAgainRestartsTheirTimer) {
    table.registerCallback(60000, count, kDesktopServicePing, true, false);
    // Unregistering leaves the entry in the table as invalid; it can still be read and made valid
    // again, as long as no refresh runs in between.
    table.unregisterCallback(kDesktopServicePing);
    advance(120);
    // Updating a copy leaves the table's own entry as it was.
    counterItem copy = table.items().front();
    EXPECT_FALSE(table.updateCounterItem(copy));
    EXPECT_EQ(copy.tickCount, 0u) << "an invalid entry does not count";
    table.makeItemValid(kDesktopServicePing);
    // 150 seconds have passed since registration but only 30 since the entry became valid. The 31
    // seconds added below make 61, just over the interval.
    advance(30);
    table.periodicRefresh();
    EXPECT_EQ(fired, 0) << "lastFire was reset by makeItemValid";
    advance(31);
    table.periodicRefresh();
    EXPECT_EQ(fired, 1);
    table.makeItemInvalid(kDesktopServicePing);
    table.periodicRefresh();
    EXPECT_TRUE(table.items().empty());
}

} // namespace
