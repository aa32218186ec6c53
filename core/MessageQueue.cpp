/*
 * Strings join at the back and are copied out from the front before the pop destroys the stored
 * one.
 */
#include "core/MessageQueue.h"

bool MessageQueue::addMessageToQueue(const std::string& message) {
    messages.push_back(message);
    return true;
}

bool MessageQueue::getMessageFromQueue(std::string& message) {
    if (messages.empty()) {
        return false;
    }
    message = messages.front();
    messages.pop_front();
    return true;
}

bool MessageQueue::isEmpty() const { return messages.empty(); }
