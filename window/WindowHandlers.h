// Message handlers of the container window, panels and menus.
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;
