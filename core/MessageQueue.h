// A first-in, first-out queue of strings. Not locked: one thread at a time.
#pragma once

#include <deque>
#include <string>

class MessageQueue {
public:
    MessageQueue() = default;
    MessageQueue(const MessageQueue& other) = default;

    bool addMessageToQueue(const std::string& message);
    // Takes the front string; false, with message untouched, when empty.
    bool getMessageFromQueue(std::string& message);
    bool isEmpty() const;

private:
    std::deque<std::string> messages;
};
