// The application: active and hidden state, the process type (foreground
// application with a Dock icon, background, or user-interface element =
// agent), the Dock tile badge and application-modal windows. Every change of
// state is appended to an activity log that tests read.
#pragma once

#include "platform/ModalSession.h"

#include <string>
#include <vector>

namespace k3platform {

class Window;

// Process-type transformations, numbered as the platform numbers them.
inline constexpr int kProcessTransformToForeground = 1;
inline constexpr int kProcessTransformToBackground = 2;
inline constexpr int kProcessTransformToUIElement = 4;

enum class ActivationPolicy { Regular = 0, Accessory = 1, Prohibited = 2 };

class DockTile {
public:
    // Empty: no badge.
    const std::string& badgeLabel() const { return m_badge; }
    void setBadgeLabel(std::string label) { m_badge = std::move(label); }
    void display() { ++m_displays; }
    int displayCount() const { return m_displays; }

private:
    friend class Application;
    std::string m_badge;
    int m_displays = 0;
};

class Application {
public:
    static Application& shared();

    bool isActive() const { return m_active; }
    bool isHidden() const { return m_hidden; }
    // Becoming active posts the become-active notification (and unhides a hidden
    // application); giving it up the resign-active one.
    void activate(bool ignoringOtherApps = true);
    // Another application came to the front (a user action).
    void deactivate();
    void hide();
    void unhide();

    // True (no error) for the three known transformations; the type stays otherwise.
    bool transformProcessType(int transformation);
    int processType() const { return m_processType; }
    ActivationPolicy activationPolicy() const;
    bool setActivationPolicy(ActivationPolicy policy);
    bool hasDockIcon() const { return m_processType == kProcessTransformToForeground; }

    DockTile& dockTile() { return m_dock; }

    // "NSAppearanceNameAqua" unless a test sets the dark menu bar.
    const std::string& effectiveAppearanceName() const { return m_appearance; }
    void setEffectiveAppearanceName(std::string name) { m_appearance = std::move(name); }

    // Application-modal windows.
    int runModalForWindow(Window& window);
    void stopModal();
    void stopModalWithCode(int code);
    void abortModal();
    Window* modalWindow() const;

    // Records the request and posts the will-terminate notification; the host decides what happens.
    void terminate();
    int terminateRequests() const { return m_terminateRequests; }

    // "activate", "deactivate", "hide", "unhide", "transform 4", "terminate", in order.
    const std::vector<std::string>& activityLog() const { return m_log; }
    void clearActivityLog() { m_log.clear(); }

    // Back to the start state: inactive, shown, a foreground application, no badge (tests).
    void reset();

private:
    void setActive(bool active);

    bool m_active = false;
    bool m_hidden = false;
    int m_processType = kProcessTransformToForeground;
    DockTile m_dock;
    std::string m_appearance = "NSAppearanceNameAqua";
    int m_terminateRequests = 0;
    std::vector<std::string> m_log;
};

} // namespace k3platform
