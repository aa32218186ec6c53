/*
 * Carries messages in both directions between the host and the module. Inbound,
 * processMessageFromOutside checks the host's struct, lets handleMessage find the reply and
 * returns it as a C string with the function that releases it. Outbound, the send methods stamp
 * the module's identity on the caller's record, set the target type or mode they stand for and
 * pass it to sendMessage. The identity strings are shared between the two and guarded by
 * identityLock.
 */
#include "core/ExternalGateway.h"

#include "core/ApplicationContext.h"
#include "core/Log.h"
#include "core/MessageHandler.h"
#include "core/MessageObject.h"
#include "utils/LogText.h"
#include "utils/XMLParser.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr const char* kCategory = "ExternalGateway";

constexpr size_t kMaxPayloadBytes = ExternalGatewayBase::kMaxRecordTextBytes;

// Whether the payload fits, read no further than one byte past the limit.
bool payloadFits(const MessageStruct& message) {
    // Reading one byte past the limit tells a payload of exactly the limit, which fits, from a
    // longer one, which is refused.
    const size_t length = ::strnlen(message.xmlData, kMaxPayloadBytes + 1);
    if (length <= kMaxPayloadBytes) {
        return true;
    }
    K3Log(kK3Warning, kCategory, "processMessageFromOutside - %s refused: payload of %zu bytes is over %zu",
          logSafe(message.message), std::strlen(message.xmlData), kMaxPayloadBytes);
    return false;
}
} // namespace

bool freeReply(const void* reply) {
    if (!reply) {
        return false;
    }
    // Pairs with the malloc in processMessageFromOutside. The host gets this function because
    // memory must go back to the C runtime that allocated it, and the host may use another.
    std::free(const_cast<void*>(reply));
    return true;
}

ExternalGateway::ExternalGateway(const std::string& id, const std::string& version)
    : appletID(id), appletVersion(version) {
    K3Log(kK3Trace, kCategory, "Constructor...");
}

ExternalGateway::~ExternalGateway() { K3Log(kK3Trace, kCategory, "Destructor..."); }

void ExternalGateway::initialize(const std::string& commandLineXml) {
    BrennUtils::XMLParser parser;
    // Unparsable XML leaves the identity from the constructor in place. Parsing comes before the
    // lock, which is then held only while the fields are written.
    if (!parser.initWithXMLString(commandLineXml)) {
        return;
    }
    std::lock_guard lock(identityLock);
    parser.stringValueForXQuery("//CommandLineArguments/appletID", appletID);
    parser.stringValueForXQuery("//CommandLineArguments/appletVersion", appletVersion);
    parser.stringValueForXQuery("//CommandLineArguments/appletInstanceID", appletInstanceID);
    parser.stringValueForXQuery("//CommandLineArguments/appletDIR", appletDIR);
}

const char* ExternalGateway::processMessageFromOutside(const MessageStruct* message,
                                                       FreeReplyFn* releasePlace) {
    // The validity test must come first, since payloadFits dereferences the message.
    if (!MessageObject::IsValidMessageStruct(message) || !payloadFits(*message)) {
        if (releasePlace) {
            *releasePlace = nullptr;
        }
        // A string literal lives as long as the module, so the release function is null.
        return "InvalidArguments";
    }
    MessageObject record(*message);
    std::string reply = handleMessage(record);
    if (!releasePlace) {
        // Nobody would release a heap copy; the thread's buffer needs no release.
        thread_local std::string unreleasedReply;
        // The returned pointer holds until the same thread makes its next call without
        // releasePlace, which overwrites the buffer.
        unreleasedReply = reply;
        return unreleasedReply.c_str();
    }
    // One byte more than the text, for the terminator: a reply of 12 characters takes 13 bytes.
    // The memcpy below copies the terminator too.
    char* copy = static_cast<char*>(std::malloc(reply.size() + 1));
    if (!copy) {
        // The host is promised a text, never null: a static one needs no release.
        K3Log(kK3Error, kCategory, "processMessageFromOutside - %s: no memory for a reply of %zu bytes",
              logSafe(message->message), reply.size());
        *releasePlace = nullptr;
        return "<error/>";
    }
    std::memcpy(copy, reply.c_str(), reply.size() + 1);
    *releasePlace = &freeReply;
    return copy;
}

std::string ExternalGateway::handleMessage(const MessageObject& message) {
    MessageHandler* handler =
        ApplicationContext::InstanceExists() ? ApplicationContext::GetInstance()->getMessageHandler()
                                             : nullptr;
    std::string reply = handler ? handler->handle(message) : std::string();
    // No context, no handler and a handler's empty reply all end here, so the host never gets an
    // empty text.
    return reply.empty() ? "<undefined/>" : reply;
}

// Without withInstance, the record keeps the sourceInstanceID that the caller gave it. The lock is
// released on return, so it is not held while the message is sent.
void ExternalGateway::stampSource(MessageObject& message, bool withInstance) const {
    std::lock_guard lock(identityLock);
    message.sourceID = appletID;
    message.sourceVersion = appletVersion;
    if (withInstance) {
        message.sourceInstanceID = appletInstanceID;
    }
}

// Leaves isAsync as the caller set it; the next two methods differ only in forcing it.
std::string ExternalGateway::sendMessageToApplet(MessageObject& message) {
    K3Log(kK3Trace, kCategory, "sendMessageToApplet...");
    stampSource(message, true);
    message.targetType = "Applet";
    return sendMessage(message);
}

std::string ExternalGateway::sendSyncMessageToApplet(MessageObject& message) {
    K3Log(kK3Trace, kCategory, "sendSyncMessageToApplet...");
    stampSource(message, true);
    message.targetType = "Applet";
    message.isAsync = false;
    return sendMessage(message);
}

std::string ExternalGateway::sendAsyncMessageToApplet(MessageObject& message) {
    stampSource(message, true);
    message.targetType = "Applet";
    message.isAsync = true;
    return sendMessage(message);
}

// Leaves the target type to the caller, unlike the applet senders.
std::string ExternalGateway::sendSyncMessage(MessageObject& message) {
    K3Log(kK3Trace, kCategory, "sendSyncMessage...");
    stampSource(message, true);
    message.isAsync = false;
    return sendMessage(message);
}

std::string ExternalGateway::sendMessageToUI(MessageObject& message) {
    K3Log(kK3Trace, kCategory, "sendMessageToUI...");
    stampSource(message, false);
    message.targetType = "Core";
    return sendMessage(message);
}

// This getter and those below return copies, since a reference would be read after the lock is
// gone.
std::string ExternalGateway::getAppletID() const {
    std::lock_guard lock(identityLock);
    return appletID;
}

std::string ExternalGateway::getAppletVersion() const {
    std::lock_guard lock(identityLock);
    return appletVersion;
}

std::string ExternalGateway::getAppletInstanceID() const {
    std::lock_guard lock(identityLock);
    return appletInstanceID;
}

std::string ExternalGateway::getAppletDIR() const {
    std::lock_guard lock(identityLock);
    return appletDIR;
}
