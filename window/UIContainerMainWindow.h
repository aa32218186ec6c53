// The main window as the platform-neutral code sees it: everything that shows,
// hides or changes the container on screen goes through this interface. The
// one implementation is UIMacContainerMainWindow; callers only see this type.
#pragma once

#include "dialogs/NotificationIconData.h"

#include <string>

class AlertWithListData;
class DockData;

class UIContainerMainWindow {
public:
    // A new main-window object of the platform's implementation; no window
    // exists until createMainWindow.
    static UIContainerMainWindow* createObject();
    // Deletes the object; a null pointer is ignored.
    static void deleteObject(UIContainerMainWindow* window);

    virtual void createMainWindow() = 0;
    virtual void showMainWindow() = 0;

    // The identity service's separate sign-in window; createType3Window
    // comes before the other four.
    virtual void createType3Window() = 0;
    virtual void showType3SignInView() = 0;
    virtual void hideType3SignInView() = 0;
    virtual void setType3SignInWindowTitle(std::string title) = 0;

    virtual int getIntAttribute() { return intAttribute; }
    virtual void setIntAttribute(int value) { intAttribute = value; }
    virtual bool getBoolAttribute() { return boolAttribute; }
    virtual void setBoolAttribute(bool value) { boolAttribute = value; }

    virtual void hideMainWindow() = 0;
    // The chosen folder's path; empty when the user cancels.
    virtual std::string showFileOpenDialog() = 0;
    // false removes the menu-bar status item; true does not bring it back.
    virtual void showTrayNotificationIcon(bool show) { (void)show; }
    // The view that hosts the main web view; null until the window exists.
    virtual void* getMainWindowViewPtr() { return nullptr; }
    // The view that hosts the type-3 sign-in web view; null until it exists.
    virtual void* getType3WindowViewPtr() { return nullptr; }

    virtual void reservedHook15() {}
    virtual void reservedHook16() {}
    virtual void reservedHook17() {}

    virtual void enableMainWindowToHide() {}
    virtual void disableMainWindowToHide() {}
    // Brings the window into the mode the context's attachMode asks for.
    virtual void switchWindowState() {}
    virtual void handleTopNavDrag() {}
    // Terminates the application; the payload plays no part.
    virtual void quit(const std::string& xmlData) { (void)xmlData; }

    virtual void reservedHook23() {}

    // The records are the caller's; an implementation keeps no pointer to
    // them beyond the call.
    virtual void showModalAlert(AlertWithListData& alert) { (void)alert; }
    virtual void hideModalAlert() {}
    virtual void showListAlert(AlertWithListData& alert) { (void)alert; }
    virtual void hideListAlert() {}

    virtual int reservedQuery28() { return 0; }

    virtual void changeNotificationIcon(NotificationIconData& icon) { (void)icon; }
    virtual NotificationIconData::NotificationIconType currentNotificationIcon() = 0;

    // The Finder sidebar item of the asset folder.
    virtual void createSidebarIcon() = 0;
    virtual void removeSidebarIcon() = 0;
    virtual void UpdateDock(DockData& dock) = 0;

    virtual ~UIContainerMainWindow() = default;

protected:
    UIContainerMainWindow() = default;
    UIContainerMainWindow(const UIContainerMainWindow&) = delete;
    UIContainerMainWindow& operator=(const UIContainerMainWindow&) = delete;

private:
    int intAttribute = -1;
    bool boolAttribute = true;
};
