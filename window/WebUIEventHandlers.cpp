// Handlers that pass events of the web UI to the UI manager; the web UI learns
// nothing of a failure.
#include "core/MessageObject.h"
#include "window/UIManager.h"
#include "window/WindowHandlers.h"

std::string handleHandleMessagesFromSelfUpdateDeprecatedBanner(const MessageObject& message) {
    UIManager::GetInstance()->HandleMessagesFromSelfUpdateDeprecatedBanner(message.xmlData);
    return "true";
}
