// Message handlers of dialogs, notifications, styles and the UI kit.
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;

// Alerts, the continue-offline bar and the identity service's error dialog.
std::string handleShowAlert(const MessageObject& message);
std::string handleShowContinueOfflineBar(const MessageObject& message);
std::string handleShowAlertWithList(const MessageObject& message);
std::string handleShowIdxErrorDialog(const MessageObject& message);
std::string handleErrorDialogAcceptClick(const MessageObject& message);
std::string handleErrorDialogCancelClick(const MessageObject& message);
std::string handleIsModalAlertVisible(const MessageObject& message);
std::string handleShouldEnableUR(const MessageObject& message);

// Tray and notification-centre notifications.
std::string handleShowTrayNotification(const MessageObject& message);
std::string handleSendToNotificationCenter(const MessageObject& message);
std::string handleRemoveFromNotificationCenter(const MessageObject& message);

// The proxy dialog of the web UI.
std::string handleShowProxyDialog(const MessageObject& message);
std::string handleProxyDialogSubmitClick(const MessageObject& message);

// The waiting spinner; show and hide are also called directly by the sign-in view handlers.
std::string handleShowWaitingSpinner(const MessageObject& message);
std::string handleHideWaitingSpinner(const MessageObject& message);
std::string handleHideWaitingSpinner2(const MessageObject& message);

// The native authentication prompt: the reply is "<data/>" with status,
// username and password, once the prompt has ended.
std::string handleShowAuthenticationPrompt(const MessageObject& message);
std::string handleRemoveAuthenticationPrompt(const MessageObject& message);
