/*
 * Turns each call into a "CmdCtr" record and hands it to the gateway; every public method ends in
 * send, directly or through sendMessageToCmdCntr. The notifications go out asynchronously and drop
 * the reply, while the queries go out synchronously and read their result from the reply text. A
 * missing gateway yields an empty reply, which the queries read as no result.
 */
#include "core/CmdCntrClient.h"

#include "core/ExternalGateway.h"
#include "core/DirectRecord.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

// The gateway is kept as a raw pointer and never deleted here, so it must outlive the client. The
// identity strings are copied.
CmdCntrClient::CmdCntrClient(ExternalGatewayBase* gateway, const CmdCntrClientInfo& info)
    : gateway(gateway),
      sourceID(info.sourceID),
      sourceVersion(info.sourceVersion),
      sourceInstanceID(info.sourceInstanceID) {}

std::string CmdCntrClient::send(const std::string& message, const std::string& xmlData,
                                const std::string& targetID, const std::string& targetVersion,
                                const std::string& targetInstanceID, bool isAsync, bool enableLog) {
    if (!gateway) return "";
    // The record goes to sendMessage as it is. A stamping sender such as sendMessageToApplet would
    // replace both the target type and this client's source fields.
    MessageObject record = directRecord("CmdCtr", {targetID, targetVersion, targetInstanceID},
                                        {sourceID, sourceVersion, sourceInstanceID}, message,
                                        xmlData, isAsync);
    record.enableLog = enableLog;
    return gateway->sendMessage(record);
}

bool CmdCntrClient::sendMessageToCmdCntr(const std::string& message, const std::string& xmlData,
                                         const std::string& targetID,
                                         const std::string& targetVersion,
                                         const std::string& targetInstanceID, bool enableLog) {
    if (message.empty()) return false;
    // The reply is dropped, so true says only that the name was not empty.
    send(message, xmlData, targetID, targetVersion, targetInstanceID, true, enableLog);
    return true;
}

bool CmdCntrClient::sendBroadcastMessage(const std::string& message, const std::string& xmlData,
                                         bool enableLog) {
    return sendMessageToCmdCntr(message, xmlData, "Broadcast", "", "", enableLog);
}

bool CmdCntrClient::sendMessageToFluxa(const std::string& message, const std::string& xmlData) {
    return sendMessageToCmdCntr(message, xmlData, "FLXA", "", "");
}

bool CmdCntrClient::sendMessageToTSLibrary(const std::string& message, const std::string& xmlData) {
    return sendMessageToCmdCntr(message, xmlData, "LIBS", "", "");
}

bool CmdCntrClient::sendMessageToTSXProcess(const std::string& message, const std::string& xmlData) {
    return sendMessageToCmdCntr(message, xmlData, "TSXP", "", "");
}

std::string CmdCntrClient::getAppPath(const std::string& appId) {
    if (appId.empty()) return "";
    // The app id travels as the bare payload, not wrapped in XML, and the target triple stays
    // empty. The call is synchronous because the reply is the result.
    return send("getAppPath", appId, "", "", "", false);
}

bool CmdCntrClient::launchApp(const std::string& specifier, bool focus, const std::string& cmdLine,
                              bool isAsync) {
    if (specifier.empty()) return false;
    BrennUtils::XMLParser parser;
    std::string payload;
    ODNode root = nullptr;
    // If the parser fails, the payload stays empty and the message is still sent.
    if (parser.initWithXMLString("<xmlData/>") && parser.getRootNode(root)) {
        parser.addChildToNode("specifier", specifier, root);
        parser.addChildToNode("focus", focus ? "1" : "0", root);
        parser.addChildToNode("cmdLine", cmdLine, root);
        parser.getXMLString(payload);
    }
    std::string reply = send("launchApp", payload, "", "", "", isAsync);
    // An asynchronous launch counts as true whatever the reply; a synchronous one only when the
    // reply is exactly "1".
    return isAsync || reply == "1";
}

bool CmdCntrClient::isAppInstalled(const std::string& appId) {
    if (appId.empty()) return false;
    return send("isAppInstalled", appId, "", "", "", false) == "1";
}

bool CmdCntrClient::isAppRunning(const std::string& appId) {
    if (appId.empty()) return false;
    return send("isAppRunning", appId, "", "", "", false) == "1";
}

int32_t CmdCntrClient::getProcessId(const std::string& appId) {
    if (appId.empty()) return 0;
    // The temporary string returned by send lives until the conversion has returned, so its c_str
    // pointer stays valid for the call.
    return StringUtils::NativeStringToInt(send("getProcessId", appId, "", "", "", false).c_str());
}
