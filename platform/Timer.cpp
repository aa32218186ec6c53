/*
 * Runs timers and delayed work as blocks posted to the main run loop. A repeating timer is a chain
 * of single posts, each firing posting the next, and invalidating a timer leaves its pending post
 * in place to do nothing when it runs.
 */
#include "platform/Timer.h"

#include "platform/RunLoop.h"

namespace k3platform {

Timer::Timer(Duration interval, bool repeats, Block block)
    : m_interval(interval), m_repeats(repeats), m_block(std::move(block)) {}

std::shared_ptr<Timer> Timer::scheduled(Duration interval, bool repeats, Block block) {
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
    // Arming needs shared_from_this(), which works only once a shared_ptr owns the timer, so the
    // constructor can't do it.
    timer->arm();
    return timer;
}

void Timer::arm() {
    // The run loop keeps the timer alive while it is scheduled, as the platform's run loop does.
    auto self = shared_from_this();
    RunLoop::main().postAfter(m_interval, [self] {
        if (!self->m_valid) return;
        ++self->m_fires;
        // A one-shot timer is already invalid when its block runs.
        if (!self->m_repeats) self->m_valid = false;
        if (self->m_block) self->m_block(*self);
        // Tested again because the block may have invalidated the timer.
        if (self->m_repeats && self->m_valid) self->arm();
    });
}

void performAfterDelay(Duration delay, std::function<void()> work) { RunLoop::main().postAfter(delay, std::move(work)); }

void performOnMainThread(std::function<void()> work, bool waitUntilDone) {
    if (waitUntilDone) {
        RunLoop::main().postAndWait(std::move(work));
    } else {
        RunLoop::main().post(std::move(work));
    }
}

} // namespace k3platform
