/*
 * Serves time from the steady clock or from a virtual counter, chosen by an atomic flag. Under
 * virtual time a waiting participant puts its deadline into a shared multiset, and the idle test
 * compares that set with the participant count. One mutex guards the count and the set.
 */
#include "platform/Clock.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace k3platform {
namespace {
std::atomic<bool> g_virtual{false};
std::atomic<TimePoint::rep> g_virtualNow{0};

// Participating threads and the deadlines they wait for.
std::mutex g_participantsLock;
int g_participants = 0;
std::multiset<TimePoint> g_deadlines;
thread_local bool t_participant = false;
} // namespace

void Clock::participantCreated() {
    std::lock_guard lock(g_participantsLock);
    ++g_participants;
}

void Clock::participantCreationFailed() {
    std::lock_guard lock(g_participantsLock);
    --g_participants;
}

void Clock::participantStarted() { t_participant = true; }

void Clock::participantEnded() {
    t_participant = false;
    std::lock_guard lock(g_participantsLock);
    --g_participants;
}

bool Clock::participantsIdle() {
    std::lock_guard lock(g_participantsLock);
    // With 2 participants, time 100 and deadlines 150 and 200 this is true. Advancing to 150 makes
    // it false until the first thread wakes and drops its mark.
    return int(g_deadlines.size()) >= g_participants && (g_deadlines.empty() || *g_deadlines.begin() > now());
}

Clock::WaitMark::WaitMark(TimePoint deadline) : m_deadline(deadline) {
    if (!t_participant || !isVirtual()) return;
    std::lock_guard lock(g_participantsLock);
    g_deadlines.insert(deadline);
    m_marked = true;
}

Clock::WaitMark::~WaitMark() {
    if (!m_marked) return;
    std::lock_guard lock(g_participantsLock);
    auto it = g_deadlines.find(m_deadline);
    // Erasing by iterator removes one entry; erasing by value would also drop equal deadlines of
    // other threads.
    if (it != g_deadlines.end()) g_deadlines.erase(it);
}

TimePoint Clock::now() {
    if (g_virtual.load()) return TimePoint(Duration(g_virtualNow.load()));
    return std::chrono::steady_clock::now();
}

void Clock::useVirtualTime(bool on) {
    // Stored before the flag is raised, so a reader that sees the switch finds a starting time in
    // place.
    if (on) g_virtualNow.store(std::chrono::steady_clock::now().time_since_epoch().count());
    g_virtual.store(on);
}

bool Clock::isVirtual() { return g_virtual.load(); }

void Clock::advance(Duration by) {
    if (g_virtual.load()) g_virtualNow.fetch_add(by.count());
}

void Clock::sleepFor(Duration d) { sleepUntil(now() + d); }

void Clock::sleepUntil(TimePoint deadline) {
    if (!isVirtual()) {
        std::this_thread::sleep_until(deadline);
        return;
    }
    // The mark lasts for the whole wait. Switching virtual time off also ends the loop, even
    // before the deadline.
    WaitMark mark(deadline);
    while (isVirtual() && now() < deadline) std::this_thread::sleep_for(kVirtualSlice);
}

} // namespace k3platform
