// Message handlers of the container window, panels and menus.
// Each is bound to its message name in the dispatcher's table (core/MessageHandler.cpp).
#pragma once

#include <string>

class MessageObject;

// Shows the main window while the page's DOM is ready; also called directly
// by the update dialog and the proxy dialog. Its record is not read.
std::string handleShowContainerWindow(const MessageObject& message);
