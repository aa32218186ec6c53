// An operating-system notification that the tray-notification applet shows
// for the module (XML root "TrayNotificationData").
#pragma once

#include <string>

#include "dialogs/ActionReceiverClientInfo.h"

class TrayNotificationData {
public:
    enum class NotificationIconType : int { Info = 0, Warning = 1, Error = 2, App = 3 };

    TrayNotificationData() = default;
    // Text that does not parse leaves the defaults; a missing element reads as empty text.
    explicit TrayNotificationData(const std::string& xml);

    // "" when the document cannot be created.
    std::string toXmlString() const;

    static NotificationIconType getIconTypeFromString(const std::string& text);
    static std::string getStringOfIconType(NotificationIconType value);

    NotificationIconType iconType = NotificationIconType::Info;
    std::string message;
    std::string title;
    std::string notificationID;
    bool activityRequired = false;  // read as "true" in any letter case
    std::string onActionMessage;
    std::string context;
    ActionReceiverClientInfo client;
    bool contextHasLocalizationInfo = false;
    // The payload parsed and its root is "TrayNotificationData": the record was read from it.
    bool readable = false;
};
