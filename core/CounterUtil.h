// A small table of periodic callbacks that the service-monitor thread runs once
// per refresh cycle. An entry fires when its interval has passed, when its
// cycle count reaches its maximum (if it counts cycles), when its retry time
// comes, or once when forced. Times come from the platform clock, in seconds.
#pragma once

#include "utils/NativeCriticalSection.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

enum periodicSignal { kDesktopServicePing = 0 };

struct counterItem {
    using Callback = std::function<void(counterItem&)>;

    counterItem(uint64_t maxTicks, uint64_t intervalMs, Callback callback, periodicSignal signal,
                bool valid, bool useTickCount);

    // retryAt := now + seconds; returns it.
    time_t setRetryableInterval(const uint64_t& seconds);

    time_t lastFire;
    uint64_t intervalSeconds;
    uint64_t tickCount;
    uint64_t maxTicks;
    time_t retryAt;
    bool forceTrigger;
    periodicSignal signal;
    Callback callback;
    bool valid;
    bool useTickCount;
};

class CounterUtil {
public:
    // tickUnit: the milliseconds one refresh cycle stands for; never 0.
    explicit CounterUtil(uint32_t tickUnit);
    CounterUtil(const CounterUtil&) = delete;
    CounterUtil& operator=(const CounterUtil&) = delete;

    void registerCallback(uint64_t intervalMs, counterItem::Callback callback, periodicSignal signal,
                          bool valid, bool useTickCount);
    // The due test of one entry; it changes the entry.
    bool updateCounterItem(counterItem& item);
    // One cycle: fires the due entries (callbacks run with the lock held and
    // must not change the table), then removes the invalid ones.
    void periodicRefresh();
    void unregisterCallback(periodicSignal signal);
    void makeItemInvalid(periodicSignal signal);
    void makeItemValid(periodicSignal signal);
    void forceTriggerAndResetTimer(periodicSignal signal);
    void removeInvalidItems();

    // A copy of the entries, for inspection.
    std::vector<counterItem> items();

    // The table's notion of now: the platform clock in whole seconds.
    static time_t now();

private:
    counterItem* find(periodicSignal signal);

    std::vector<counterItem> entries;
    BrennUtils::NativeCriticalSection lock;
    uint32_t tickUnit;
};
