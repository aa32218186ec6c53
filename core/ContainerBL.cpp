/*
 * Builds the records for the business-logic applet and passes them all through send, which
 * addresses them and hands them to the context's gateway. Quit, the network preferences and the
 * proxy data go out asynchronously; tab clicks and the two other proxy signals are synchronous.
 */
#include "core/ContainerBL.h"

#include "core/ApplicationContext.h"
#include "core/Credentials.h"
#include "core/ExternalGateway.h"
#include "core/MessageObject.h"
#include "utils/XMLParser.h"

ContainerBL::ContainerBL() : appletID("K3Container_BL"), appletVersion("1.0") {}

// Overwrites whatever target the record had. The application context and its gateway must exist,
// as neither is tested for null.
std::string ContainerBL::send(MessageObject& record) {
    record.targetID = appletID;
    record.targetVersion = appletVersion;
    record.targetInstanceID = appletInstanceID;
    return ApplicationContext::GetInstance()->getExternalGateway()->sendMessageToApplet(record);
}

void ContainerBL::quit() {
    MessageObject record;
    record.message = "Quit";
    record.isAsync = true;
    send(record);
}

std::string ContainerBL::sendMessageToContainerBL(MessageObject& record) { return send(record); }

std::string ContainerBL::sendMessageToBL(const std::string& message, const std::string& xmlData,
                                         bool isAsync) {
    MessageObject record;
    record.message = message;
    record.xmlData = xmlData;
    record.isAsync = isAsync;
    return send(record);
}

void ContainerBL::sendMessageToBL(int index, bool updatesAndRequestsView, bool sendTRKEvent) {
    // Each flag is written only when it differs from the plain case: index 2 with true and true
    // gives the index and updatesAndRequestsView, with no sendTRKEvent element. Only a number and
    // fixed texts are joined, so nothing needs escaping.
    std::string payload = "<data><index>" + std::to_string(index) + "</index>";
    if (updatesAndRequestsView) payload += "<updatesAndRequestsView>true</updatesAndRequestsView>";
    if (!sendTRKEvent) payload += "<sendTRKEvent>FALSE</sendTRKEvent>";
    payload += "</data>";
    sendMessageToBL("TabClicked", payload, false);
}

void ContainerBL::saveNetworkPrefs(const std::string& xml) {
    MessageObject record;
    record.message = "SaveNetworkPrefs";
    record.xmlData = xml;
    record.isAsync = true;
    // The check has to come before send, since the flag travels in the record.
    record.enableLog = !payloadCarriesProxyPassword(xml);
    send(record);
}

void ContainerBL::sendProxyDataToBL(const std::string& user, const std::string& password, bool save) {
    BrennUtils::XMLParser parser;
    std::string payload;
    ODNode root = nullptr;
    // If the parser fails, the broadcast still goes out, with an empty payload.
    if (parser.initWithXMLString("<proxy-preferences/>") && parser.getRootNode(root)) {
        parser.addChildToNode("proxy-user", user, root);
        parser.addChildToNode("proxy-password", password, root);
        parser.addChildToNode("fSaveProxyCredentials", save ? "true" : "false", root);
        parser.getXMLString(payload);
    }
    MessageObject record;
    record.message = "ProxyDataBroadcast";
    record.xmlData = payload;
    record.isAsync = true;
    // Set outright, because payloadCarriesProxyPassword searches for proxypassword and would not
    // match the proxy-password element built here.
    record.enableLog = false;  // carries the proxy password
    send(record);
}

void ContainerBL::sendProxyScrimHiddenSignalToBL() {
    BrennUtils::XMLParser parser;
    std::string payload;
    // The payload is the bare root element, without user or password.
    if (parser.initWithXMLString("<proxy-preferences/>")) parser.getXMLString(payload);
    sendMessageToBL("ProxyScrimHiddenBroadcast", payload, false);
}

void ContainerBL::sendProxyIpCancelToBL(const std::string& xml) {
    sendMessageToBL("ProxyInputCancelled", xml, false);
}
