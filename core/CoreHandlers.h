// Message handlers of the core: analytics and the localisation and property
// queries. The workflows' handlers are in workflows/WorkflowHandlers.h.
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;

// Analytics.
std::string handleUserContextData(const MessageObject& message);
std::string handleSendRepairAnalytics(const MessageObject& message);

// Localisation and property queries.
std::string handleGoOffline(const MessageObject& message);
std::string handleGetLocalizedString(const MessageObject& message);
std::string handleGetPropertyValue(const MessageObject& message);
std::string handleGetOSLocale(const MessageObject& message);
std::string handleGetApplicationVersion(const MessageObject& message);
