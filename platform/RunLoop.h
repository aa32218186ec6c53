// The main-thread run loop. The host's main loop owns the main thread; the module
// posts work to it (now, after a delay, or waiting until done from another
// thread). Modal sessions nest by serving the same queue until they end.
// Delays follow Clock, so under virtual time a delayed task is due once the
// clock has been advanced past it.
#pragma once

#include "platform/Clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace k3platform {

class RunLoop {
public:
    using Task = std::function<void()>;

    // The process-wide main loop.
    static RunLoop& main();

    // The calling thread becomes the loop's thread (the host's main thread).
    void bindToCurrentThread();
    // Forgets the bound thread; work posted with waiting then runs inline.
    void unbind();
    bool isLoopThread() const;
    bool isBound() const;

    void post(Task task);
    void postAfter(Duration delay, Task task);
    // Runs task on the loop's thread and returns when it is done; what the task
    // throws is rethrown here. On the loop's thread itself, or with no bound
    // thread, it runs at once.
    void postAndWait(Task task);

    // Runs every task that is due now; returns how many ran.
    int runPending();
    // Serves the queue until done() holds, quit() is called or timeout passes on
    // the clock; returns done(). Used by nested (modal) sessions too.
    bool runUntil(const std::function<bool()>& done, Duration timeout);
    // Waits until done() holds or timeout passes on the clock. The loop's thread
    // serves the queue meanwhile (as waitServing), since what it waits for may
    // have to run there; another thread sleeps a step at a time on the clock,
    // so virtual time may move on. Returns done().
    bool waitUntil(const std::function<bool()>& done, Duration timeout, Duration step);
    // Waits until done() holds or timeout passes on the clock, re-checking done()
    // at least every millisecond of real time; on the loop's thread it serves
    // the queue meanwhile (quit() does not end it), since another thread may
    // be waiting in postAndWait for this one. Returns done().
    bool waitServing(const std::function<bool()>& done, Duration timeout);
    // Serves the queue until quit().
    void run();
    void quit();

    // Tasks waiting (due or not), for tests and the screen dump.
    size_t pendingCount() const;
    // Drops every queued task (tests).
    void clear();

private:
    bool takeDue(Task& out);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::pair<TimePoint, uint64_t>, Task> m_tasks;
    uint64_t m_sequence = 0;
    std::atomic<std::thread::id> m_thread{};
    std::atomic<bool> m_quit{false};
};

} // namespace k3platform
