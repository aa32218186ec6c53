/*
 * Holds the list of screens behind g_mutex and answers with copies, so callers keep no reference
 * into the list. current() must be called with the mutex held. setScreens() swaps the list under
 * the lock, then releases it before it tells observers and the windows whose scale has changed.
 */
#include "platform/Screen.h"

#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "platform/Window.h"

#include <algorithm>
#include <mutex>

namespace k3platform {
namespace {
std::mutex g_mutex;
std::vector<Screen> defaults() { return {Screen::withFrame(makeRect(0, 0, 1440, 900), "main")}; }
std::vector<Screen>& current() {
    static std::vector<Screen> s = defaults();
    return s;
}
double overlap(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    // Both sides are tested because two rectangles apart on both axes give two negative numbers,
    // whose product would look like a real area.
    return w > 0 && h > 0 ? w * h : 0;
}
} // namespace

Screen Screen::withFrame(Rect frame, std::string name, double scale) {
    Screen s;
    s.frame = frame;
    s.visibleFrame = frame;
    // The origin stays and only the height shrinks, so the strip comes off the top: a height of
    // 900 becomes 878.
    s.visibleFrame.size.height = std::max(0.0, frame.size.height - kMenuBarThickness);
    s.backingScaleFactor = scale;
    s.name = std::move(name);
    return s;
}

std::vector<Screen> Screen::screens() {
    std::lock_guard lock(g_mutex);
    return current();
}

std::optional<Screen> Screen::mainScreen() {
    std::lock_guard lock(g_mutex);
    if (current().empty()) return std::nullopt;
    return current().front();
}

void Screen::setScreens(std::vector<Screen> screens) {
    std::vector<std::pair<Window*, double>> scales;
    // The old scales have to be read before the list is replaced; afterwards there would be
    // nothing to compare with.
    for (Window* w : Window::allWindows()) scales.emplace_back(w, w->backingScaleFactor());
    {
        std::lock_guard lock(g_mutex);
        current() = std::move(screens);
    }
    NotificationCenter::defaultCenter().post(kAppDidChangeScreenParameters, &Application::shared());
    // Windows that now sit on a screen of another scale hear of it.
    for (auto [w, before] : scales) {
        // An observer or delegate called earlier may have destroyed a window, so isLive() must
        // come before the pointer is used.
        if (!isLive(w) || w->backingScaleFactor() == before) continue;
        if (w->delegate()) w->delegate()->windowDidChangeBackingProperties(*w);
        NotificationCenter::defaultCenter().post(kWindowDidChangeBackingProperties, w);
    }
}

std::optional<Screen> Screen::screenFor(const Rect& rect) {
    std::lock_guard lock(g_mutex);
    std::optional<Screen> best;
    double bestArea = 0;
    Rect probe = rect;
    // A zero-sized rectangle (an anchor point) still belongs to the screen it sits on.
    if (probe.size.width <= 0) probe.size.width = 1;
    if (probe.size.height <= 0) probe.size.height = 1;
    for (const auto& s : current()) {
        const double a = overlap(s.frame, probe);
        // The strict comparison gives a tie to the screen earlier in the list, and leaves the
        // result empty when nothing overlaps.
        if (a > bestArea) {
            bestArea = a;
            best = s;
        }
    }
    return best;
}

void Screen::reset() {
    std::lock_guard lock(g_mutex);
    current() = defaults();
}

} // namespace k3platform
