// Auto-reset events with millisecond time-outs. One signal releases exactly one
// wait (a waiter now, or the next wait); signals do not add up; a signal that
// arrives as a wait times out is still taken by that wait. Every timed wait runs
// on the platform clock, so tests can drive it with virtual time.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

// Opaque event handle of EventUtils; null means no event.
typedef void* Brenn_Event_t;

namespace BrennUtils {

class BrennEventsIntl {
public:
    enum WaitResult { kSignalled = 0, kTimedOut = 1, kError = 2 };
    static constexpr long long kInfinite = -1;

    BrennEventsIntl();
    BrennEventsIntl(const BrennEventsIntl&) = delete;
    BrennEventsIntl& operator=(const BrennEventsIntl&) = delete;

    // Makes the condition; 0 or the failing call's error code. Leaves the event
    // not signalled.
    int CreateEvntIntl();
    void ResetEvntIntl();
    void SetEvntIntl();
    // 0 signalled, 1 timed out, 2 error; -1 waits without limit, any other
    // negative time-out only looks. The event is not signalled afterwards.
    // On a NativeThread whose stop is requested the wait ends at once: 2
    // unless the event is signalled.
    int WaitforEvntIntl(long long milliseconds);
    int CloseHandleIntl();

private:
    static void wakeForStop(void* self);

    std::mutex mutex;
    std::unique_ptr<std::condition_variable> condition;
    bool notSignalled;
};

namespace EventUtils {
Brenn_Event_t CreateEvnt();
void SetEvnt(Brenn_Event_t event);
int WaitforEvent(Brenn_Event_t event, long long milliseconds);
int DestroyEvent(Brenn_Event_t event);
} // namespace EventUtils

} // namespace BrennUtils
