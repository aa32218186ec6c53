// Turns a received record into a call of the one handler of its message name.
#pragma once

#include <map>
#include <string>
#include <vector>

class MessageObject;

using MessageHandlerFn = std::string (*)(const MessageObject& message);

class MessageHandler {
public:
    MessageHandler();
    ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // The handler's reply, unchanged (also when empty); "MethodNotFoundError"
    // for a name without a handler. Names match exactly, case included.
    std::string handle(const MessageObject& message) const;
    // False, with reply untouched, when the name has no handler. A handler
    // bound to the main thread and called on another runs on the main loop
    // while the calling thread waits; what it throws is rethrown here.
    bool invokeHandler(const std::string& name, const MessageObject& message,
                       std::string& reply) const;
    // Whether the name's handler runs on the main thread whoever delivers it.
    bool runsOnMainThread(const std::string& name) const;
    // Names bound to a handler.
    size_t size() const;
    // Those names, in order (for the fuzzer and the load test).
    std::vector<std::string> names() const;

private:
    struct Binding {
        MessageHandlerFn handler = nullptr;
        bool mainThread = true;
    };
    // Filled by the constructor, read-only afterwards: lookups need no lock.
    std::map<std::string, Binding> handlerMap;
};
