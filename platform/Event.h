// Input events and the application's event monitors. A local monitor sees the
// application's own events before they are dispatched and may swallow them; a
// global monitor sees events that go to other applications.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace k3platform {

enum class EventType : int {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    Magnify = 30,
    SmartMagnify = 32,
};

using EventMask = uint64_t;
inline constexpr EventMask maskFor(EventType t) { return EventMask{1} << static_cast<int>(t); }

// Modifier flags, as the platform numbers them.
inline constexpr uint64_t kShiftKeyMask = 1u << 17;
inline constexpr uint64_t kControlKeyMask = 1u << 18;
inline constexpr uint64_t kOptionKeyMask = 1u << 19;
inline constexpr uint64_t kCommandKeyMask = 1u << 20;

struct Event {
    EventType type = EventType::KeyDown;
    Point locationInWindow;
    uint64_t modifierFlags = 0;
    uint16_t keyCode = 0;
    std::string characters;
    int windowNumber = 0;
    int clickCount = 0;
    double pressure = 0;
    double timestamp = 0;

    static Event keyDown(uint16_t keyCode, uint64_t modifiers, std::string characters = {});
    static Event mouse(EventType type, Point locationInWindow, int windowNumber = 0, int clickCount = 1);
};

class EventMonitor : public Object {
public:
    using LocalHandler = std::function<std::optional<Event>(const Event&)>;  // nullopt swallows
    using GlobalHandler = std::function<void(const Event&)>;
    std::string className() const override { return "_NSEventMonitor"; }
    EventMask mask = 0;
    bool global = false;
    LocalHandler local;
    GlobalHandler globalHandler;
};

class EventMonitors {
public:
    static std::shared_ptr<EventMonitor> addLocalMonitor(EventMask mask, EventMonitor::LocalHandler handler);
    static std::shared_ptr<EventMonitor> addGlobalMonitor(EventMask mask, EventMonitor::GlobalHandler handler);
    static void removeMonitor(const std::shared_ptr<EventMonitor>& monitor);
    // Runs the local monitors in the order they were added; nullopt when one swallowed the event.
    static std::optional<Event> dispatchLocal(const Event& event);
    // Hands the event to every global monitor of its type.
    static void dispatchGlobal(const Event& event);
    static size_t count(bool global);
    static void removeAll();

    // The pointer's position on screen (set by UserActions::moveMouse) and the
    // event being dispatched now, if any.
    static Point mouseLocation();
    static void setMouseLocation(Point p);
    static const Event* currentEvent();
    // Makes the event current for a scope (injected user actions do).
    class ScopedCurrentEvent {
    public:
        explicit ScopedCurrentEvent(const Event& e);
        ~ScopedCurrentEvent();
        ScopedCurrentEvent(const ScopedCurrentEvent&) = delete;
        ScopedCurrentEvent& operator=(const ScopedCurrentEvent&) = delete;

    private:
        const Event* m_previous;
    };
};

} // namespace k3platform
