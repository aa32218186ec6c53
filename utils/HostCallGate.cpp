/*
 * Keeps one open life for the process and one bound life per thread, and compares the two to
 * decide whether a call may be made. Calls are counted both globally and per thread, which lets
 * waitForOtherCalls leave out those of its own thread.
 */
#include "utils/HostCallGate.h"

#include "platform/RunLoop.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace BrennUtils::HostCallGate {
namespace {
std::atomic<const void*> g_openLife{nullptr};
thread_local const void* t_life = nullptr;

// Calls under way on every thread, and on this one.
std::atomic<int> g_calls{0};
thread_local int t_calls = 0;
// Threads waiting for the calls of others; only then does a call's end notify.
std::atomic<int> g_waiters{0};
std::mutex g_waitLock;
std::condition_variable g_callEnded;

// A thread waiting from inside its own call must not wait for itself: with 3 calls counted and 1
// its own, it is done when the total falls to 1.
bool othersDone() { return g_calls.load() <= t_calls; }
} // namespace

void open(const void* life) { g_openLife.store(life); }

void close() { g_openLife.store(nullptr); }

bool allowed() { return !t_life || t_life == g_openLife.load(); }

Binding::Binding(const void* life) : m_previous(t_life) { t_life = life; }

Binding::~Binding() { t_life = m_previous; }

Call::Call() : m_made(allowed()) {
    if (!m_made) return;
    ++t_calls;
    g_calls.fetch_add(1);
}

Call::~Call() {
    if (!m_made) return;
    --t_calls;
    g_calls.fetch_sub(1);
    // The count is lowered before the waiters are read, and a waiter registers before it tests the
    // count, so one of the two sees the other. Taking the lock keeps the notification from falling
    // between a waiter's test and its sleep.
    if (g_waiters.load() > 0) {
        std::lock_guard lock(g_waitLock);
        g_callEnded.notify_all();
    }
}

bool waitForOtherCalls(k3platform::Duration bound) {
    k3platform::RunLoop& loop = k3platform::RunLoop::main();
    if (loop.isLoopThread()) return loop.waitServing(othersDone, bound);
    g_waiters.fetch_add(1);
    bool done = false;
    {
        std::unique_lock lock(g_waitLock);
        done = k3platform::Clock::waitFor(lock, g_callEnded, bound, othersDone);
    }
    g_waiters.fetch_sub(1);
    return done;
}

} // namespace BrennUtils::HostCallGate
