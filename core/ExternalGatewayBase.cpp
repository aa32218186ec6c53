#include "core/ExternalGatewayBase.h"

#include "core/Log.h"
#include "core/MessageObject.h"
#include "utils/HostCallGate.h"
#include "utils/LogText.h"

#include <cstring>

bool ExternalGatewayBase::registerHost(const InitializationStructure* callbacks) {
    if (!callbacks) {
        return false;
    }
    sendMessageFn = callbacks->sendMessage;
    logMessageFn = callbacks->logMessage;
    hostSlot3 = callbacks->hostSlot3;
    hostSlot4 = callbacks->hostSlot4;
    return true;
}

void ExternalGatewayBase::unregisterHost() {
    sendMessageFn = nullptr;
    logMessageFn = nullptr;
    hostSlot3 = nullptr;
    hostSlot4 = nullptr;
}

std::string ExternalGatewayBase::sendMessage(MessageObject& message) {
    // The send and the release of its reply are one call of the host.
    BrennUtils::HostCallGate::Call call;
    SendMessageFn send = call ? sendMessageFn.load() : nullptr;
    if (!send) {
        return "";
    }
    FreeReplyFn release = nullptr;
    const char* reply = send(message.convertToMessageStruct(), &release);
    if (!reply) {
        return "";
    }
    // Handed back to the host even when the copy cannot be made.
    struct Release {
        FreeReplyFn release;
        const char* reply;
        ~Release() {
            if (release) release(reply);
        }
    } handBack{release, reply};
    // Read no further than one byte past the limit: a larger reply is not looked at.
    if (::strnlen(reply, kMaxRecordTextBytes + 1) > kMaxRecordTextBytes) {
        K3Log(kK3Warning, "ExternalGateway", "sendMessage - reply to %s dropped: over %zu bytes",
              logSafe(message.message), kMaxRecordTextBytes);
        return "";
    }
    return std::string(reply);
}

std::string ExternalGatewayBase::sendMessageToHost(MessageObject& message) {
    return sendMessage(message);
}

std::string ExternalGatewayBase::sendMessageToCore(MessageObject& message) {
    message.targetType = "Core";
    return sendMessage(message);
}

std::string ExternalGatewayBase::sendMessageToProcContainer(MessageObject& message) {
    message.targetType = "ProcessExe";
    return sendMessage(message);
}
