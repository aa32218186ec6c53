#include "platform/Clock.h"

#include <atomic>
#include <thread>

namespace k3platform {
namespace {
std::atomic<bool> g_virtual{false};
std::atomic<TimePoint::rep> g_virtualNow{0};
} // namespace

TimePoint Clock::now() {
    if (g_virtual.load()) return TimePoint(Duration(g_virtualNow.load()));
    return std::chrono::steady_clock::now();
}

void Clock::useVirtualTime(bool on) {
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
    while (isVirtual() && now() < deadline) std::this_thread::sleep_for(kVirtualSlice);
}

} // namespace k3platform
