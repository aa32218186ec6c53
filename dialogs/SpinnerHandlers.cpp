// The web UI's waiting spinner, shown and hidden on request (and by the
// sign-in view handlers around the sign-in page).
#include "core/Log.h"
#include "core/MessageObject.h"
#include "dialogs/DialogHandlers.h"
#include "window/UIManager.h"

std::string handleShowWaitingSpinner(const MessageObject&) {
    K3Log(kK3Trace, "MessageHandler", "ShowWaitingSpinner");
    UIManager::GetInstance()->sendMessageToUI("ShowWaitingSpinner", "<isVisible>true</isVisible>", true);
    return "true";
}

std::string handleHideWaitingSpinner(const MessageObject&) {
    K3Log(kK3Trace, "MessageHandler", "HideWaitingSpinner");
    UIManager::GetInstance()->sendMessageToUI("ShowWaitingSpinner", "<isVisible>false</isVisible>", true);
    return "true";
}

std::string handleHideWaitingSpinner2(const MessageObject& message) {
    handleHideWaitingSpinner(message);
    return "true";
}
