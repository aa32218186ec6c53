/*
 * Keeps the application's state in one shared object and reports changes in two ways: an activity
 * log and notifications. Activating, deactivating and hiding all go through setActive, which posts
 * only on a real change, while the log takes every call. Modal windows are handed to
 * ModalSessions, so the stop methods here act on its sessions and keep no state of their own.
 */
#include "platform/Application.h"

#include "platform/NotificationCenter.h"
#include "platform/Window.h"

namespace k3platform {

Application& Application::shared() {
    static Application app;
    return app;
}

// The flag changes before the post, so an observer that asks isActive() gets the new value. A
// second activate() in a row is logged but posts nothing.
void Application::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    NotificationCenter::defaultCenter().post(active ? kAppDidBecomeActive : kAppDidResignActive, this);
}

void Application::activate(bool ignoringOtherApps) {
    m_log.push_back(ignoringOtherApps ? "activate ignoringOtherApps" : "activate");
    m_hidden = false;  // an application that comes to the front shows its windows again
    setActive(true);
}

void Application::deactivate() {
    m_log.push_back("deactivate");
    setActive(false);
}

void Application::hide() {
    m_log.push_back("hide");
    // Set before setActive, so that observers of the resign notification already find the
    // application hidden.
    m_hidden = true;
    setActive(false);
}

void Application::unhide() {
    m_log.push_back("unhide");
    m_hidden = false;
}

bool Application::transformProcessType(int transformation) {
    // An unknown number, such as 3, is turned down before anything is logged or changed.
    if (transformation != kProcessTransformToForeground && transformation != kProcessTransformToBackground &&
        transformation != kProcessTransformToUIElement) {
        return false;
    }
    m_log.push_back("transform " + std::to_string(transformation));
    m_processType = transformation;
    return true;
}

// The reverse of setActivationPolicy: type 4 reads as Accessory, 2 as Prohibited and 1 as Regular.
ActivationPolicy Application::activationPolicy() const {
    switch (m_processType) {
    case kProcessTransformToUIElement: return ActivationPolicy::Accessory;
    case kProcessTransformToBackground: return ActivationPolicy::Prohibited;
    default: return ActivationPolicy::Regular;
    }
}

bool Application::setActivationPolicy(ActivationPolicy policy) {
    switch (policy) {
    case ActivationPolicy::Regular: return transformProcessType(kProcessTransformToForeground);
    case ActivationPolicy::Accessory: return transformProcessType(kProcessTransformToUIElement);
    case ActivationPolicy::Prohibited: return transformProcessType(kProcessTransformToBackground);
    }
    return false;
}

int Application::runModalForWindow(Window& window) {
    window.makeKeyAndOrderFront();
    // An untitled window is described by its class name, so the session's description never has
    // empty quotes.
    const std::string title = window.title().empty() ? window.className() : window.title();
    return ModalSessions::run(ModalKind::Window, &window, &window, "modal window \"" + title + "\"",
                              kModalResponseAbort);
}

void Application::stopModal() { ModalSessions::stop(kModalResponseStop); }
void Application::stopModalWithCode(int code) { ModalSessions::stop(code); }
void Application::abortModal() { ModalSessions::stop(kModalResponseAbort); }

Window* Application::modalWindow() const {
    const ModalSession* s = ModalSessions::current();
    // Null also when the current session is of another kind, such as one that isn't a window's.
    return s && s->kind == ModalKind::Window ? s->window : nullptr;
}

void Application::terminate() {
    // Counted and logged before the post, so observers already see the request.
    ++m_terminateRequests;
    m_log.push_back("terminate");
    NotificationCenter::defaultCenter().post(kAppWillTerminate, this);
}

// Fields are set directly: no notification is posted, even if the application was active, and
// modal sessions are left alone.
void Application::reset() {
    m_active = false;
    m_hidden = false;
    m_processType = kProcessTransformToForeground;
    m_dock = DockTile{};
    m_appearance = "NSAppearanceNameAqua";
    m_terminateRequests = 0;
    m_log.clear();
}

} // namespace k3platform
