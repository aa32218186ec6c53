/*
 * Passes status bar records to the web UI and remembers where a click should go. Showing or
 * updating a bar overwrites the stored route with the new record's. performStatusBarButtonAction
 * later builds a message from that route, so a click goes to the sender of the latest record.
 */
#include "dialogs/StatusBarManager.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "dialogs/StatusBarData.h"
#include "utils/XMLParser.h"
#include "window/UIManager.h"

namespace {
constexpr const char* kCategory = "StatusBarManager";
constexpr const char* kUIMessage = "StatusBar";
} // namespace

// The record is serialised and parsed again so that one more child can be appended to its root. If
// that parse fails, xml stays empty and the message is still sent.
void StatusBarManager::sendToUI(const StatusBarData& data, const std::string& messageName) {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    std::string xml;
    if (parser.initWithXMLString(data.toXmlString()) && parser.getRootNode(root)) {
        parser.addChildToNode("messageName", messageName, root);
        parser.getXMLString(xml);
    }
    UIManager::GetInstance()->sendMessageToUI(kUIMessage, xml, true);
}

void StatusBarManager::updateStatusBar(StatusBarData& data) {
    K3Log(kK3Trace, kCategory, "updateStatusBar...");
    onActionMessage = data.onActionMessage;
    context = data.context;
    targetID = data.client.id;
    targetVersion = data.client.version;
    targetInstanceID = data.client.instanceId;
    sendToUI(data, "UpdateStatusBar");
}

void StatusBarManager::showStatusBar(StatusBarData& data) {
    K3Log(kK3Trace, kCategory, "showStatusBar...");
    // Must come first: it stores the route and delivers the content before the bar is asked to
    // appear. One call therefore sends two messages.
    updateStatusBar(data);
    sendToUI(data, "ShowStatusBar");
}

void StatusBarManager::hideStatusBar() {
    K3Log(kK3Trace, kCategory, "hideStatusBar...");
    UIManager::GetInstance()->sendMessageToUI(kUIMessage, "<StatusBar><messageName>HideStatusBar</messageName></StatusBar>",
                                              true);
}

void StatusBarManager::performStatusBarButtonAction() {
    K3Log(kK3Trace, kCategory, "Status bar action clicked...");
    // Copies the route as it stands at the time of the click; before the first record its fields
    // are empty.
    MessageObject action;
    action.targetID = targetID;
    action.targetVersion = targetVersion;
    action.targetInstanceID = targetInstanceID;
    action.message = onActionMessage;
    action.xmlData = context;
    action.isAsync = true;
    ApplicationContext::GetInstance()->getExternalGateway()->sendMessageToApplet(action);
}
