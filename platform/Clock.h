// The one clock behind every sleep, time-out and timer of the module.
// In production it is the steady clock; tests switch it to a virtual clock
// that only moves when advanced, so long supervision stories run instantly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace k3platform {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;
using Milliseconds = std::chrono::milliseconds;

class Clock {
public:
    static TimePoint now();

    // Virtual time: starts at the moment of the switch and moves only by advance().
    static void useVirtualTime(bool on);
    static bool isVirtual();
    static void advance(Duration by);

    static void sleepFor(Duration d);
    static void sleepUntil(TimePoint deadline);

    // Waits on cv until pred() holds or the clock passes deadline; returns pred().
    // Under virtual time the wait re-checks in short real slices, so a waiter
    // wakes as soon as advance() moves the clock past its deadline.
    // Virtual time in tests: the threads of the module (utils' NativeThread)
    // take part from their creation to their end. A test that drives the
    // clock advances it once every one of them waits for a deadline still
    // ahead, so that no thread is left behind by a jump.
    static void participantCreated();
    static void participantCreationFailed();
    static void participantStarted();  // on the thread itself
    static void participantEnded();    // on the thread itself, last
    static bool participantsIdle();

    // Marks a wait of a participating thread under virtual time.
    class WaitMark {
    public:
        explicit WaitMark(TimePoint deadline);
        ~WaitMark();
        WaitMark(const WaitMark&) = delete;
        WaitMark& operator=(const WaitMark&) = delete;

    private:
        bool m_marked = false;
        TimePoint m_deadline;
    };

    template <class Lock, class CV, class Pred>
    static bool waitUntil(Lock& lock, CV& cv, TimePoint deadline, Pred pred) {
        WaitMark mark(deadline);
        while (!pred()) {
            if (!isVirtual()) {
                if (cv.wait_until(lock, deadline) == std::cv_status::timeout) return pred();
                continue;
            }
            if (now() >= deadline) return pred();
            cv.wait_for(lock, kVirtualSlice);
        }
        return true;
    }

    template <class Lock, class CV, class Pred>
    static bool waitFor(Lock& lock, CV& cv, Duration timeout, Pred pred) {
        return waitUntil(lock, cv, now() + timeout, pred);
    }

    static constexpr Milliseconds kVirtualSlice{1};
};

// Switches the clock to virtual time for a scope (tests).
class ScopedVirtualClock {
public:
    ScopedVirtualClock() { Clock::useVirtualTime(true); }
    ~ScopedVirtualClock() { Clock::useVirtualTime(false); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
};

} // namespace k3platform
