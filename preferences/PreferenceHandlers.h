// Message handlers of preferences, account and asset drive.
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;
