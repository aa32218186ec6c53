// The host's side of the callback table and the direct send: the record goes
// out exactly as the caller filled it.
#pragma once

#include "core/MessageStruct.h"

#include <atomic>
#include <cstddef>
#include <string>

class MessageObject;

class ExternalGatewayBase {
public:
    // Copies words 1 to 4 of the table; false (nothing copied) for null.
    bool registerHost(const InitializationStructure* callbacks);
    // Forgets the table: sends answer "" from now on, on every thread.
    void unregisterHost();

    // The largest payload or reply that is taken; beyond it the parser's
    // memory and time grow with the text long before a handler could look at it.
    static constexpr size_t kMaxRecordTextBytes = 16u * 1024 * 1024;

    // Sends through the host; "" when no send function is registered or the
    // host gives no reply. The host's reply is copied, then released once; a
    // reply over kMaxRecordTextBytes counts as none and is never copied.
    std::string sendMessage(MessageObject& message);
    std::string sendMessageToHost(MessageObject& message);
    std::string sendMessageToCore(MessageObject& message);         // target type "Core"
    std::string sendMessageToProcContainer(MessageObject& message);  // target type "ProcessExe"

    bool hasHost() const { return sendMessageFn.load() != nullptr; }

protected:
    // Read by the module's threads while the host may register again.
    std::atomic<SendMessageFn> sendMessageFn{nullptr};
    std::atomic<LogMessageFn> logMessageFn{nullptr};
    std::atomic<void*> hostSlot3{nullptr};
    std::atomic<void*> hostSlot4{nullptr};
};
