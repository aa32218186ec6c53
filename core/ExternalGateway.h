// The one object that receives the host's messages and sends the module's own,
// stamped with the module's identity from the command line.
#pragma once

#include "core/ExternalGatewayBase.h"

#include <mutex>
#include <string>

// Releases a reply that processMessage handed to the host; false for null.
bool freeReply(const void* reply);

class ExternalGateway : public ExternalGatewayBase {
public:
    ExternalGateway(const std::string& appletID, const std::string& appletVersion);
    ~ExternalGateway();
    ExternalGateway(const ExternalGateway&) = delete;
    ExternalGateway& operator=(const ExternalGateway&) = delete;

    // Reads the identity from "//CommandLineArguments/..."; a missing element
    // keeps its field.
    void initialize(const std::string& commandLineXml);

    // The inbound path: validates (a payload over 16 MiB is refused unparsed,
    // as a broken structure is, "InvalidArguments"), dispatches and answers in a heap block that
    // the host releases with freeReply. With no release place the answer comes
    // from a buffer of the calling thread, valid until its next call.
    const char* processMessageFromOutside(const MessageStruct* message, FreeReplyFn* releasePlace);
    // The dispatcher's reply; "<undefined/>" for an empty one or no dispatcher.
    std::string handleMessage(const MessageObject& message);

    std::string sendMessageToApplet(MessageObject& message);
    std::string sendSyncMessageToApplet(MessageObject& message);
    std::string sendAsyncMessageToApplet(MessageObject& message);
    std::string sendSyncMessage(MessageObject& message);
    std::string sendMessageToUI(MessageObject& message);

    std::string getAppletID() const;
    std::string getAppletVersion() const;
    std::string getAppletInstanceID() const;
    std::string getAppletDIR() const;

private:
    void stampSource(MessageObject& message, bool withInstance) const;

    mutable std::mutex identityLock;  // never held across a send
    std::string appletID;
    std::string appletVersion;
    std::string appletInstanceID;
    std::string appletDIR;
};
