// The asset server's sign-in screen, which the web UI draws inside the main
// view: its texts, its error and whether it shows.
#include "window/UIManager.h"

#include "core/ApplicationContext.h"
#include "core/DisplayData.h"
#include "core/Log.h"
#include "utils/XMLParser.h"
#include "window/UIEnvelope.h"

#include <utility>
#include <vector>

namespace {
constexpr const char* kCategory = "UIManager";
constexpr const char* kWorkflowMessage = "handleOXMWorkflow";
} // namespace

std::string UIManager::createOXMView() {
    K3Log(kK3Info, kCategory, "createOXMView");
    // The result of the set-up is not passed on: a payload that could not be built shows up only
    // in the log.
    initOXMSignInView();
    return "";
}

void UIManager::initOXMSignInView() {
    DisplayData* display = ApplicationContext::GetInstance()->getDisplayData();
    // Stands in when the context has no display data, so the message still goes out with the
    // default-constructed texts. It is declared at function level because the table below points
    // into it until the loop has run.
    DisplayData none;
    if (!display) display = &none;
    // Pairs each element name the web UI receives with a pointer to its text, which avoids copying
    // the strings.
    const std::vector<std::pair<const char*, const std::string*>> texts = {
        {"usernamePlaceHolder", &display->signInUsernamePlaceHolder},
        {"passwordPlaceHolder", &display->signInPasswordPlaceHolder},
        {"title", &display->signInTitle},
        {"signInButtonText", &display->signInButtonText},
        {"cancelButtonText", &display->signInCancelButtonText},
        {"errorAuthFailed", &display->signInErrorAuthFailed},
        {"errorHttpSecureFailure", &display->signInErrorHttpSecureFailure},
        {"errorUnreachableServer", &display->signInErrorUnreachableServer},
        {"errorOffline", &display->signInErrorOffline},
        {"errorGeneric", &display->signInErrorGeneric},
        {"errorProxyAuthRequired", &display->signInErrorProxyAuthRequired},
    };
    BrennUtils::XMLParser doc;
    ODNode root = nullptr;
    ODNode strings = nullptr;
    std::string xml;
    // The order matters: each step needs the node the one before it delivered, and the short
    // circuit stops at the first failure. The last call hands back the localizedStrings node that
    // takes the texts.
    if (!doc.initWithXMLString("<xmldata/>") || !doc.getRootNode(root) ||
        !doc.addChildToNode("messageName", "initOXMView", root) ||
        !doc.addChildToNode("localizedStrings", "", root, strings)) {
        K3Log(kK3Error, kCategory, "initOXMSignInView: the payload could not be built");
        return;
    }
    for (const auto& [name, text] : texts) doc.addChildToNode(name, *text, strings);
    doc.getXMLString(xml);
    // The last argument addresses the web UI's core and not the container's UI applet; the other
    // screen operations do the same.
    sendMessageToUI(kWorkflowMessage, xml, true);
}

std::string UIManager::updateOXMView(const std::string& errorType) {
    K3Log(kK3Info, kCategory, "updateOXMView");
    // The error type comes from another applet: escaped, so it stays one text.
    sendMessageToUI(kWorkflowMessage,
                    UIEnvelope::element("xmldata", {{"messageName", "updateOXMView"}, {"errorType", errorType}}), true);
    return "";
}

void UIManager::showOXMSignInView(bool show) {
    // Showing and hiding differ only in messageName; no texts are sent, so initOXMSignInView has
    // to supply them separately.
    sendMessageToUI(kWorkflowMessage,
                    UIEnvelope::element("xmldata", {{"messageName", show ? "showOXMView" : "hideOXMView"}}), true);
}
