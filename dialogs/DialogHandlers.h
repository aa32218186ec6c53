// Message handlers of dialogs, notifications, styles and the UI kit.
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;

std::string handleShowAlertWithList(const MessageObject& message);
