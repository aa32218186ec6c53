/*
 * Decides once per cycle which registered callbacks run. periodicRefresh asks updateCounterItem
 * whether an entry is due, runs its callback and finally erases the invalid entries; the other
 * setters only change fields that a later cycle reads. One lock guards the table, and
 * periodicRefresh holds it while calling methods that take it again, so it must be re-entrant.
 */
#include "core/CounterUtil.h"

#include "core/Log.h"
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>

// The interval is cut to whole seconds: 1500 ms becomes 1 and 900 ms becomes 0. It is counted from
// construction.
counterItem::counterItem(uint64_t maxTicksIn, uint64_t intervalMs, Callback callbackIn,
                         periodicSignal signalIn, bool validIn, bool useTickCountIn)
    : lastFire(CounterUtil::now()),
      intervalSeconds(intervalMs / 1000),
      tickCount(0),
      maxTicks(maxTicksIn),
      retryAt(0),
      forceTrigger(false),
      signal(signalIn),
      callback(std::move(callbackIn)),
      valid(validIn),
      useTickCount(useTickCountIn) {}

time_t counterItem::setRetryableInterval(const uint64_t& seconds) {
    retryAt = CounterUtil::now() + static_cast<time_t>(seconds);
    return retryAt;
}

CounterUtil::CounterUtil(uint32_t tickUnitIn)
    : lock("TSRC.CONTAINER.BL.COUNTER.LOCK.ID"), tickUnit(tickUnitIn == 0 ? 1 : tickUnitIn) {}

time_t CounterUtil::now() {
    return static_cast<time_t>(
        std::chrono::duration_cast<std::chrono::seconds>(k3platform::Clock::now().time_since_epoch()).count());
}

void CounterUtil::registerCallback(uint64_t intervalMs, counterItem::Callback callback, periodicSignal signal,
                                   bool valid, bool useTickCount) {
    BrennUtils::AutoAcquireCriticalSection hold(lock);
    // With a tickUnit of 1000, an interval of 60000 ms gives a maximum of 60 cycles. An interval
    // below the unit gives 0, which the first cycle already reaches.
    entries.emplace_back(intervalMs / tickUnit, intervalMs, std::move(callback), signal, valid, useTickCount);
}

bool CounterUtil::updateCounterItem(counterItem& item) {
    BrennUtils::AutoAcquireCriticalSection hold(lock);
    if (!item.valid) {
        return false;
    }
    ++item.tickCount;
    const time_t current = now();
    // Strictly greater: with an interval of 60, an entry last fired at 1000 is due at 1061, not at
    // 1060.
    bool due = difftime(current, item.lastFire) > static_cast<double>(item.intervalSeconds);
    if (item.useTickCount && item.tickCount >= item.maxTicks) {
        due = true;
    }
    // A pending retry overrides both tests. Before its time the entry stays silent even when due,
    // while its cycle count keeps rising; from that time on it fires in the next cycle. Zero means
    // no retry is set.
    if (item.retryAt != 0) {
        if (current < item.retryAt) {
            return false;
        }
        K3Log(kK3Debug, "CounterUtil", "Retrying periodic signal-> %d again", static_cast<int>(item.signal));
        item.retryAt = 0;
        due = true;
    }
    if (!due) {
        return false;
    }
    item.lastFire = current;
    item.tickCount = 0;
    return true;
}

void CounterUtil::periodicRefresh() {
    BrennUtils::AutoAcquireCriticalSection hold(lock);
    for (counterItem& item : entries) {
        const bool forced = item.forceTrigger;
        if (!forced && !updateCounterItem(item)) {
            continue;
        }
        if (item.callback) {
            item.callback(item);
        }
        if (forced) {
            item.forceTrigger = false;
            item.lastFire = now();
            item.tickCount = 0;
        }
    }
    removeInvalidItems();
}

// The caller must hold the lock. The pointer leads into the vector, so adding or erasing entries
// can invalidate it. Among entries with the same signal, only the first is found.
counterItem* CounterUtil::find(periodicSignal signal) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [signal](const counterItem& item) { return item.signal == signal; });
    return it == entries.end() ? nullptr : &*it;
}

void CounterUtil::unregisterCallback(periodicSignal signal) { makeItemInvalid(signal); }

void CounterUtil::makeItemInvalid(periodicSignal signal) {
    BrennUtils::AutoAcquireCriticalSection hold(lock);
    if (counterItem* item = find(signal)) {
        item->valid = false;
    }
}

// Has an effect only before the next periodicRefresh ends, as that erases entries still invalid.
// Timing starts afresh, so the idle time does not count.
void CounterUtil::makeItemValid(periodicSignal signal) {
    BrennUtils::AutoAcquireCriticalSection hold(lock);
    if (counterItem* item = find(signal)) {
        item->valid = true;
        item->lastFire = now();
        item->tickCount = 0;
    }
}

void CounterUtil::forceTriggerAndResetTimer(periodicSignal signal) {
    BrennUtils::AutoAcquireCriticalSection hold(lock);
    if (counterItem* item = find(signal)) {
        // Only the flag is set here; periodicRefresh resets the timer after the forced callback
        // has run.
        item->forceTrigger = true;
    }
}

void CounterUtil::removeInvalidItems() {
    BrennUtils::AutoAcquireCriticalSection hold(lock);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const counterItem& item) { return !item.valid; }),
                  entries.end());
}

std::vector<counterItem> CounterUtil::items() {
    BrennUtils::AutoAcquireCriticalSection hold(lock);
    return entries;
}
