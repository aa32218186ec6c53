// Handlers of operating-system notifications: the tray notification through
// the tray-notification applet, and the notification centre of the host's
// process container.
#include "core/ApplicationContext.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/NotificationManagerClient.h"
#include "dialogs/DialogHandlers.h"
#include "dialogs/RecordXml.h"
#include "dialogs/TrayNotificationData.h"
#include "preferences/PreferenceManager.h"

std::string handleShowTrayNotification(const MessageObject& message) {
    K3Log(kK3Info, "MessageHandler", "TrayNotification");
    TrayNotificationData notification(message.xmlData);
    if (!notification.readable) {
        RecordXml::logUnusablePayload("ShowTrayNotification", "TrayNotificationData");
        return "false";
    }
    ApplicationContext* context = ApplicationContext::GetInstance();
    // Asked every time: the user may have switched notifications off since.
    std::string allowed;
    PreferenceManager* prefs = context->getPrefsManager();
    if (prefs && prefs->m_generalPrefs) {
        prefs->m_generalPrefs->getValue("showOSNotifications", "true", allowed, false);
    }
    if (allowed == "true" && context->notificationManagerClient) {
        context->notificationManagerClient->showTrayNotification(notification, true, false);
    }
    return "true";
}

std::string handleSendToNotificationCenter(const MessageObject& message) {
    ApplicationContext::GetInstance()->sendMessageToProcessExe(message.message, message.xmlData, false, false);
    return "";
}

std::string handleRemoveFromNotificationCenter(const MessageObject& message) {
    ApplicationContext::GetInstance()->sendMessageToProcessExe(message.message, message.xmlData, false, false);
    return "";
}
