#include "utils/BrennEvents.h"

#include "platform/Clock.h"
#include "utils/BrennLog.h"
#include "utils/NativeThread.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace BrennUtils {

BrennEventsIntl::BrennEventsIntl() : notSignalled(false) {}

int BrennEventsIntl::CreateEvntIntl() {
    // std::mutex cannot fail to initialise; the condition variable can.
    try {
        condition = std::make_unique<std::condition_variable>();
    } catch (const std::system_error& e) {
        brennLog(nullptr, 50, "BrennEventsIntl", "Failed to initialise the Condition Variable");
        return e.code().value() ? e.code().value() : EAGAIN;
    } catch (const std::bad_alloc&) {
        brennLog(nullptr, 50, "BrennEventsIntl", "Failed to initialise the Condition Variable");
        return ENOMEM;
    }
    ResetEvntIntl();
    return 0;
}

void BrennEventsIntl::ResetEvntIntl() {
    std::lock_guard lock(mutex);
    notSignalled = true;
}

void BrennEventsIntl::SetEvntIntl() {
    std::lock_guard lock(mutex);
    notSignalled = false;
    if (condition) condition->notify_one();
}

void BrennEventsIntl::wakeForStop(void* self) {
    auto* event = static_cast<BrennEventsIntl*>(self);
    std::lock_guard lock(event->mutex);
    if (event->condition) event->condition->notify_all();
}

int BrennEventsIntl::WaitforEvntIntl(long long milliseconds) {
    try {
        // Before the event's lock: a stop request takes the thread's lock, then this one.
        NativeThread::StopWake stopWake(&BrennEventsIntl::wakeForStop, this);
        std::unique_lock lock(mutex);
        if (!condition) return kError;
        auto signalled = [this] { return !notSignalled || NativeThread::stopRequested(); };
        bool got;
        if (milliseconds == kInfinite) {
            condition->wait(lock, signalled);
            got = true;
        } else {
            // Other negative time-outs only look, so they neither spin nor block.
            // Clamped to about 30 years so the deadline cannot overflow.
            constexpr long long kLongest = 1'000'000'000'000LL;
            const auto timeout = std::chrono::milliseconds(
                milliseconds < 0 ? 0 : (milliseconds > kLongest ? kLongest : milliseconds));
            // The predicate is checked under the lock after the deadline, so a
            // signal that races the time-out is taken, never cleared unseen.
            got = k3platform::Clock::waitFor(lock, *condition, timeout, signalled);
        }
        if (notSignalled) {
            // A stopped NativeThread's wait ends at once, as not signalled.
            return got ? kError : kTimedOut;
        }
        notSignalled = true;  // auto-reset: this wait consumes the signal
        return kSignalled;
    } catch (...) {
        return kError;
    }
}

int BrennEventsIntl::CloseHandleIntl() {
    std::lock_guard lock(mutex);
    condition.reset();
    return 0;
}

namespace EventUtils {

Brenn_Event_t CreateEvnt() {
    auto* event = new (std::nothrow) BrennEventsIntl();
    if (event && event->CreateEvntIntl() == 0) return event;
    delete event;
    brennLog(nullptr, 40, "BrennEvents", "Failed in CreateEvnt");
    return nullptr;
}

void SetEvnt(Brenn_Event_t event) {
    if (!event) {
        brennLog(nullptr, 50, "BrennEvents", "NULL Brenn_Event_t object passed in SetEvnt ");
        return;
    }
    static_cast<BrennEventsIntl*>(event)->SetEvntIntl();
}

int WaitforEvent(Brenn_Event_t event, long long milliseconds) {
    if (!event) {
        brennLog(nullptr, 50, "BrennEvents", "NULL Brenn_Event_t object passed in WaitforEvent ");
        return BrennEventsIntl::kError;
    }
    return static_cast<BrennEventsIntl*>(event)->WaitforEvntIntl(milliseconds);
}

int DestroyEvent(Brenn_Event_t event) {
    if (!event) {
        brennLog(nullptr, 50, "BrennEvents", "NULL Brenn_Event_t object passed in DestroyEvent ");
        return -1;
    }
    auto* intl = static_cast<BrennEventsIntl*>(event);
    intl->CloseHandleIntl();
    delete intl;
    return 0;
}

} // namespace EventUtils
} // namespace BrennUtils
