/*
 * Keeps tasks in a queue ordered by due time and runs them on whichever thread serves it. Posting
 * adds a task under m_mutex and signals m_wake; takeDue() removes one task under the same lock,
 * and runPending() calls it with the lock released, so a task may post more work or serve the
 * queue in a nested wait. The waiting methods are loops that differ in what ends them: done(), the
 * deadline or m_quit. The bound thread id decides whether work runs in place, is served, or is
 * waited for.
 */
#include "platform/RunLoop.h"

#include "platform/ModuleEntry.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>

namespace k3platform {

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

void RunLoop::bindToCurrentThread() { m_thread.store(std::this_thread::get_id()); }
void RunLoop::unbind() { m_thread.store(std::thread::id{}); }
bool RunLoop::isLoopThread() const { return m_thread.load() == std::this_thread::get_id(); }
bool RunLoop::isBound() const { return m_thread.load() != std::thread::id{}; }

void RunLoop::post(Task task) { postAfter(Duration::zero(), std::move(task)); }

void RunLoop::postAfter(Duration delay, Task task) {
    // What the module queues runs as the module's code, whoever serves the loop.
    if (insideModule()) {
        task = [task = std::move(task)] {
            ModuleEntry entry;
            task();
        };
    }
    {
        std::lock_guard lock(m_mutex);
        // The sequence number breaks ties, so tasks due at the same instant run in posting order:
        // keys (T, 7) and (T, 8) sort that way.
        m_tasks.emplace(std::make_pair(Clock::now() + delay, m_sequence++), std::move(task));
    }
    m_wake.notify_all();
}

void RunLoop::postAndWait(Task task) {
    // On the loop's own thread, queuing and then blocking would deadlock, since the task could
    // only run on the thread that waits for it.
    if (!isBound() || isLoopThread()) {
        task();
        return;
    }
    // std::function needs a copyable callable and a promise can only be moved, hence the shared
    // pointer.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post([task = std::move(task), done] {
        // What the task throws belongs to the waiting thread, not to the loop.
        try {
            task();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool RunLoop::takeDue(Task& out) {
    std::lock_guard lock(m_mutex);
    // The map is sorted by due time, so when the first task is not due, none is.
    if (m_tasks.empty() || m_tasks.begin()->first.first > Clock::now()) return false;
    out = std::move(m_tasks.begin()->second);
    m_tasks.erase(m_tasks.begin());
    return true;
}

int RunLoop::runPending() {
    int ran = 0;
    Task task;
    while (takeDue(task)) {
        task();
        ++ran;
    }
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& done, Duration timeout) {
    const TimePoint deadline = Clock::now() + timeout;
    while (!done() && !m_quit.load()) {
        // The deadline is looked at only after a pass that ran nothing, so tasks already due run
        // even with a zero timeout.
        if (runPending() > 0) continue;
        std::unique_lock lock(m_mutex);
        TimePoint next = deadline;
        if (!m_tasks.empty() && m_tasks.begin()->first.first < next) next = m_tasks.begin()->first.first;
        if (Clock::now() >= deadline) break;
        // Wake for new work, the next delayed task, or at least every few ms to re-check done().
        const TimePoint slice = Clock::now() + Milliseconds(5);
        Clock::waitUntil(lock, m_wake, next < slice ? next : slice, [&] {
            return !m_tasks.empty() && m_tasks.begin()->first.first <= Clock::now();
        });
    }
    return done();
}

bool RunLoop::waitUntil(const std::function<bool()>& done, Duration timeout, Duration step) {
    if (isLoopThread()) return waitServing(done, timeout);
    const TimePoint deadline = Clock::now() + timeout;
    while (!done()) {
        const TimePoint now = Clock::now();
        if (now >= deadline) return false;
        // With a step of 10 ms and 3 ms left this sleeps 3 ms, so the wait does not overshoot the
        // deadline.
        Clock::sleepFor(std::min(step, deadline - now));
    }
    return true;
}

bool RunLoop::waitServing(const std::function<bool()>& done, Duration timeout) {
    const TimePoint deadline = Clock::now() + timeout;
    const bool serve = isLoopThread();
    while (!done()) {
        if (Clock::now() >= deadline) return done();
        if (serve && runPending() > 0) continue;
        std::unique_lock lock(m_mutex);
        // New work wakes it at once; done() may change without any.
        m_wake.wait_for(lock, Clock::kVirtualSlice);
    }
    return true;
}

void RunLoop::run() {
    m_quit.store(false);
    // A quarter of the maximum leaves room for runUntil() to add the current time without
    // overflow.
    runUntil([] { return false; }, Duration::max() / 4);
    // runUntil() leaves m_quit set, so one quit() ends the nested runUntil() calls too; it is
    // cleared here or the next one would return at once.
    m_quit.store(false);
}

void RunLoop::quit() {
    m_quit.store(true);
    m_wake.notify_all();
}

size_t RunLoop::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

void RunLoop::clear() {
    std::lock_guard lock(m_mutex);
    m_tasks.clear();
}

} // namespace k3platform
