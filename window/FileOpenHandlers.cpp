// The folder chooser: the asking applet gets the chosen path back.
#include "window/WindowHandlers.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"

namespace {
constexpr const char* kCategory = "MessageHandler";

// Waits for the chooser, then answers the request's sender with payload(path).
template <class Payload>
std::string chooseFolderAndAnswer(const MessageObject& request, Payload payload) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    UIContainerMainWindow* window = context->getMainWindow();
    // Without a main window the path is empty, and the answer is still sent with whatever payload
    // makes of "".
    const std::string path = window ? window->showFileOpenDialog() : "";
    MessageObject answer;
    answer.message = "ShowFileOpenDialog_Response";
    // The request's source fields become the answer's target fields, so the reply is addressed to
    // the instance that asked.
    answer.targetID = request.sourceID;
    answer.targetVersion = request.sourceVersion;
    answer.targetInstanceID = request.sourceInstanceID;
    answer.isAsync = true;
    answer.xmlData = payload(path);
    context->getExternalGateway()->sendMessageToApplet(answer);
    // The path is not in this result; it travels in the separate message sent above.
    return "true";
}
} // namespace

std::string handleShowFileOpenDialog(const MessageObject& message) {
    K3Log(kK3Trace, kCategory, "ShowFileOpenDialog");
    return chooseFolderAndAnswer(message, [](const std::string& path) { return path; });
}

std::string handleShowFileOpenDialogWithData(const MessageObject& message) {
    K3Log(kK3Trace, kCategory, "ShowFileOpenDialogWithData");
    // Capturing message by reference holds because payload is called before chooseFolderAndAnswer
    // returns.
    return chooseFolderAndAnswer(message, [&message](const std::string& path) {
        BrennUtils::XMLParser parser;
        ODNode root = nullptr;
        std::string xml;
        // The path goes in as element text, escaped by the wrapper.
        if (parser.initWithXMLString(message.xmlData) && parser.getRootNode(root) &&
            parser.addChildToNode("path", path, root) && parser.getXMLString(xml)) {
            return xml;
        }
        // Reached when any step above fails, so the asker gets the bare path. With "/tmp/a", data
        // of <r/> yields a document holding <r><path>/tmp/a</path></r>, while data that is not
        // well-formed yields just /tmp/a.
        return path;
    });
}
