#include "core/ExternalGatewayBase.h"

#include "core/MessageObject.h"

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

std::string ExternalGatewayBase::sendMessage(MessageObject& message) {
    SendMessageFn send = sendMessageFn.load();
    if (!send) {
        return "";
    }
    FreeReplyFn release = nullptr;
    const char* reply = send(message.convertToMessageStruct(), &release);
    if (!reply) {
        return "";
    }
    std::string copy(reply);
    if (release) {
        release(reply);
    }
    return copy;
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
