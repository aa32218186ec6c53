// The main window's one implementation: a thin bridge from the neutral
// interface to the window controller of the status item, popover and
// detached window, to the alert windows and to the type-3 sign-in window.
// The Finder sidebar item of the asset folder is kept here in full.
#pragma once

#include "window/UIContainerMainWindow.h"

#include <atomic>
#include <cstdint>
#include <string>

class K3WindowController;
class IDXType3ViewController;
class IDXType3WindowController;
class PinData;

class UIMacContainerMainWindow : public UIContainerMainWindow {
public:
    // How long enableMainWindowToHide waits before the change.
    static constexpr int kEnableHideDelayMs = 500;

    UIMacContainerMainWindow() = default;
    ~UIMacContainerMainWindow() override;

    // Takes the product name and version from the module's own bundle (not
    // the host application's) into the application context, then loads the
    // controller's window: the status item appears, nothing is shown.
    void createMainWindow() override;
    void showMainWindow() override;

    void createType3Window() override;
    // Only while the context says the type-3 window is shown.
    void showType3SignInView() override;
    void hideType3SignInView() override;
    void setType3SignInWindowTitle(std::string title) override;

    void hideMainWindow() override;
    std::string showFileOpenDialog() override;
    void showTrayNotificationIcon(bool show) override;
    void* getMainWindowViewPtr() override;
    void* getType3WindowViewPtr() override;

    void enableMainWindowToHide() override;
    void disableMainWindowToHide() override;
    void switchWindowState() override;
    void handleTopNavDrag() override;
    void quit(const std::string& xmlData) override;

    // Alerts (UIMacContainerMainWindowAlerts.cpp): a modal alert with a link runs
    // in an error-list window of its own, any other in a native alert; the
    // pressed button goes to the alert queue. The list alert is the shared,
    // floating error-list window.
    void showModalAlert(AlertWithListData& alert) override;
    void hideModalAlert() override;
    void showListAlert(AlertWithListData& alert) override;
    void hideListAlert() override;

    void changeNotificationIcon(NotificationIconData& icon) override;
    NotificationIconData::NotificationIconType currentNotificationIcon() override;

    void createSidebarIcon() override;
    void removeSidebarIcon() override;
    void UpdateDock(DockData& dock) override;

    bool prefsWindowVisible() { return true; }
    void* getPanelViewPtr() { return nullptr; }
    void pinNavigationTab(PinData& pin) { (void)pin; }
    // Closes an open settings menu at once.
    void hideMenu();

    // The current user's Application Support folder followed by the host
    // application's bundle identifier, made when missing; empty when there is
    // no such folder, no identifier, or it cannot be made.
    static std::string appSupportDirectory();

    // For tests and the screen dump.
    K3WindowController* windowController() const { return m_windowController; }
    IDXType3WindowController* type3WindowController() const { return m_type3WindowController; }

private:
    // Made by createMainWindow and kept until the context goes.
    // Written on the main thread at start-up, read by handlers that run where the
    // host delivers them (the service's start arrives off the main thread).
    std::atomic<K3WindowController*> m_windowController{nullptr};
    // Made by the first createType3Window and reused by the later ones.
    IDXType3ViewController* m_type3ViewController = nullptr;
    // A new one per createType3Window, dropped by hideType3SignInView.
    IDXType3WindowController* m_type3WindowController = nullptr;
    // Counts the hide-permission changes, so a delayed enable that a later
    // change overtook does nothing.
    uint64_t m_hideChangeCount = 0;
};
