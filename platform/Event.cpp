/*
 * Builds input events and passes them through a process-wide list of monitors, kept in order of
 * registration. Local dispatch is a chain in which a handler receives what the one before it
 * returned; global dispatch only notifies. The pointer position and the current event are separate
 * shared state: dispatching does not set the current event, a ScopedCurrentEvent does.
 */
#include "platform/Event.h"

#include "platform/Clock.h"

#include <algorithm>

namespace k3platform {
namespace {
std::vector<std::shared_ptr<EventMonitor>>& monitors() {
    static std::vector<std::shared_ptr<EventMonitor>> m;
    return m;
}
Point g_mouse;
const Event* g_current = nullptr;
double timestampNow() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}
} // namespace

Event Event::keyDown(uint16_t keyCode, uint64_t modifiers, std::string characters) {
    Event e;
    e.type = EventType::KeyDown;
    e.keyCode = keyCode;
    e.modifierFlags = modifiers;
    e.characters = std::move(characters);
    e.timestamp = timestampNow();
    return e;
}

Event Event::mouse(EventType type, Point locationInWindow, int windowNumber, int clickCount) {
    Event e;
    e.type = type;
    e.locationInWindow = locationInWindow;
    e.windowNumber = windowNumber;
    e.clickCount = clickCount;
    e.pressure = 1.0;
    e.timestamp = timestampNow();
    return e;
}

std::shared_ptr<EventMonitor> EventMonitors::addLocalMonitor(EventMask mask, EventMonitor::LocalHandler handler) {
    auto m = std::make_shared<EventMonitor>();
    m->mask = mask;
    m->local = std::move(handler);
    monitors().push_back(m);
    return m;
}

std::shared_ptr<EventMonitor> EventMonitors::addGlobalMonitor(EventMask mask, EventMonitor::GlobalHandler handler) {
    auto m = std::make_shared<EventMonitor>();
    m->mask = mask;
    m->global = true;
    m->globalHandler = std::move(handler);
    monitors().push_back(m);
    return m;
}

void EventMonitors::removeMonitor(const std::shared_ptr<EventMonitor>& monitor) {
    auto& all = monitors();
    // Compares pointers, so it needs the handle that the add call returned; an unknown one leaves
    // the list as it is.
    all.erase(std::remove(all.begin(), all.end(), monitor), all.end());
}

std::optional<Event> EventMonitors::dispatchLocal(const Event& event) {
    std::optional<Event> current = event;
    const auto snapshot = monitors();  // a handler may add or remove monitors
    // The copy shares ownership: a monitor removed by an earlier handler is still alive and still
    // called in this pass, while one added now waits for the next event.
    for (const auto& m : snapshot) {
        // The type is read anew each time because a handler may have returned a different event.
        // KeyDown is 10, so its mask bit is 1 << 10 = 1024.
        if (m->global || !(m->mask & maskFor(current->type)) || !m->local) continue;
        current = m->local(*current);
        if (!current) return std::nullopt;
    }
    return current;
}

void EventMonitors::dispatchGlobal(const Event& event) {
    const auto snapshot = monitors();
    for (const auto& m : snapshot) {
        if (m->global && (m->mask & maskFor(event.type)) && m->globalHandler) m->globalHandler(event);
    }
}

size_t EventMonitors::count(bool global) {
    return static_cast<size_t>(std::count_if(monitors().begin(), monitors().end(),
                                             [&](const auto& m) { return m->global == global; }));
}

void EventMonitors::removeAll() {
    monitors().clear();
    g_mouse = {};
}

Point EventMonitors::mouseLocation() { return g_mouse; }
void EventMonitors::setMouseLocation(Point p) { g_mouse = p; }
const Event* EventMonitors::currentEvent() { return g_current; }

// Saves the outer event before replacing it, so nested scopes unwind in order. Only the address is
// kept, so the event must outlive the scope.
EventMonitors::ScopedCurrentEvent::ScopedCurrentEvent(const Event& e) : m_previous(g_current) { g_current = &e; }
EventMonitors::ScopedCurrentEvent::~ScopedCurrentEvent() { g_current = m_previous; }

} // namespace k3platform
