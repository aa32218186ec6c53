// The main window's one implementation: a thin bridge from the neutral
// interface to the window controller of the status item, popover and
// detached window, to the alert windows and to the type-3 sign-in window.
#pragma once

#include "window/UIContainerMainWindow.h"

class K3WindowController;
class IDXType3ViewController;
class IDXType3WindowController;
class PinData;

class UIMacContainerMainWindow : public UIContainerMainWindow {
public:
    UIMacContainerMainWindow() = default;
    ~UIMacContainerMainWindow() override = default;

    // Takes the product name and version from the module's own bundle (not
    // the host application's) into the application context.
    void createMainWindow() override;
    void showMainWindow() override;

    void createType3Window() override;
    // Only while the context says the type-3 window is shown.
    void showType3SignInView() override;
    void hideType3SignInView() override;
    void setType3SignInWindowTitle(std::string title) override;

    void hideMainWindow() override;
    std::string showFileOpenDialog() override;

    // Alerts (UIMacContainerMainWindowAlerts.cpp): a modal alert with a link runs
    // in an error-list window of its own, any other in a native alert; the
    // pressed button goes to the alert queue. The list alert is the shared,
    // floating error-list window.
    void showModalAlert(AlertWithListData& alert) override;
    void hideModalAlert() override;
    void showListAlert(AlertWithListData& alert) override;
    void hideListAlert() override;

    NotificationIconData::NotificationIconType currentNotificationIcon() override;

    void createSidebarIcon() override;
    void removeSidebarIcon() override;
    void UpdateDock(DockData& dock) override;

    bool prefsWindowVisible() { return true; }
    void* getPanelViewPtr() { return nullptr; }
    void pinNavigationTab(PinData& pin) { (void)pin; }
    // Closes an open settings menu at once.
    void hideMenu();

private:
    // Made by createMainWindow and kept for the life of the process.
    K3WindowController* m_windowController = nullptr;
    // Made by the first createType3Window and reused by the later ones.
    IDXType3ViewController* m_type3ViewController = nullptr;
    // A new one per createType3Window, dropped by hideType3SignInView.
    IDXType3WindowController* m_type3WindowController = nullptr;
};
