// Message handlers of preferences, account and asset drive.
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;

// Proxy preferences: keeps the settings an applet hands over; replies "true".
std::string handleOnNetworkPreferencesResponse(const MessageObject& message);
// Proxy preferences: the kept settings in their XML form.
std::string handleGetNetworkPreferences(const MessageObject& message);
