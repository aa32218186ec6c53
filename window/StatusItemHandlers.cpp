// The status bar in the web UI, the dock badge and the menu-bar icon.
#include "window/WindowHandlers.h"

#include "core/ApplicationContext.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "dialogs/DockData.h"
#include "dialogs/NotificationIconData.h"
#include "dialogs/RecordXml.h"
#include "dialogs/StatusBarData.h"
#include "dialogs/StatusBarManager.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"

#include <string>

namespace {
constexpr const char* kCategory = "MessageHandler";

UIContainerMainWindow* mainWindow() { return ApplicationContext::GetInstance()->getMainWindow(); }
StatusBarManager* statusBar() { return ApplicationContext::GetInstance()->getStatusBarManager(); }
} // namespace

// The answer tells whether the payload could be read, not whether something was shown: a readable
// payload gives "true" even when there is no manager.
std::string handleShowStatusBar(const MessageObject& message) {
    StatusBarData data(message.xmlData);
    if (!data.readable) {
        RecordXml::logUnusablePayload("ShowStatusBar", "StatusBar");
        return "false";
    }
    if (StatusBarManager* manager = statusBar()) {
        manager->showStatusBar(data);
    }
    return "true";
}

std::string handleHideStatusBar(const MessageObject&) {
    if (StatusBarManager* manager = statusBar()) {
        manager->hideStatusBar();
    }
    return "true";
}

// Carries no data of its own; which action runs is up to the manager's current status bar.
std::string handleStatusBarEventHandler(const MessageObject&) {
    if (StatusBarManager* manager = statusBar()) {
        manager->performStatusBarButtonAction();
    }
    return "true";
}

std::string handleUpdateDock(const MessageObject& message) {
    DockData dock(message.xmlData);
    // The check comes before the window is touched, so an unreadable record never reaches
    // UpdateDock. Without a window the readable record is dropped and the answer is still "true".
    if (!dock.readable) {
        RecordXml::logUnusablePayload("UpdateDock", "Dock");
        return "false";
    }
    if (UIContainerMainWindow* window = mainWindow()) {
        window->UpdateDock(dock);
    }
    return "true";
}

std::string handleChangeNotificationIcon(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "Inside: ChangeNotificationIcon");
    NotificationIconData icon(message.xmlData);
    if (!icon.readable) {
        RecordXml::logUnusablePayload("ChangeNotificationIcon", "NotificationIconData");
        return "false";
    }
    // This test needs iconType, so it follows the readable check. Just the Badge type depends on
    // the feature flag; the other icon types go through while badging is off.
    if (icon.iconType == NotificationIconData::NotificationIconType::Badge &&
        !ApplicationContext::GetInstance()->homePanelBadgingEnabled.load()) {
        K3Log(kK3Info, kCategory,
              "Inside ChangeNotificationIcon. Notification Badging feature is currently disabled. Ignoring request");
        return "false";
    }
    // The record lives on this function's stack, so the window may use it during the call but must
    // not keep a pointer to it.
    if (UIContainerMainWindow* window = mainWindow()) {
        window->changeNotificationIcon(icon);
    }
    return "true";
}

std::string handleCurrentNotificationIcon(const MessageObject&) {
    K3Log(kK3Trace, kCategory, "Inside: CurrentNotificationIcon");
    UIContainerMainWindow* window = mainWindow();
    // The icon type travels as its enum number in decimal text, so renumbering the enum changes
    // what the requester receives. Without a window the answer is "0".
    const int type = window ? static_cast<int>(window->currentNotificationIcon()) : 0;
    return std::to_string(type);
}

std::string handleShowTrayNotificationIcon(const MessageObject& message) {
    BrennUtils::XMLParser parser;
    std::string value;
    // A payload that does not parse leaves value empty, which counts as false below.
    if (parser.initWithXMLString(message.xmlData)) {
        parser.stringValueForXQuery("//value", value);
    }
    if (UIContainerMainWindow* window = mainWindow()) {
        // The comparison is exact: "TRUE" or "1" also means false, and false removes the status
        // item for good as far as this interface goes, because a later true does not bring it
        // back.
        window->showTrayNotificationIcon(value == "true");
    }
    return "true";
}
