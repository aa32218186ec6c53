// Message handlers of the core workflows (start-up, service start, supervision, quit and relaunch, recovery, self-update, analytics, localisation queries).
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;

// Analytics.
std::string handleSendRepairAnalytics(const MessageObject& message);
