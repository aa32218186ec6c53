/*
 * Sends messages to the tray-notification applet through the gateway and hands back the gateway's
 * reply. The public senders settle the message name and payload, then go through the private send,
 * which builds the record and adds the identity that the constructor copied. The gateway is kept
 * as a bare pointer that this class never deletes, so it must outlive the client.
 */
#include "core/NotificationManagerClient.h"

#include "core/ExternalGateway.h"
#include "core/DirectRecord.h"
#include "dialogs/TrayNotificationData.h"

NotificationManagerClient::NotificationManagerClient(ExternalGatewayBase* gateway,
                                                     const NotificationManagerClientInfo& info)
    : gateway(gateway),
      sourceID(info.sourceID),
      sourceVersion(info.sourceVersion),
      sourceInstanceID(info.sourceInstanceID) {}

std::string NotificationManagerClient::send(const std::string& message, const std::string& xmlData,
                                            bool isAsync, bool mainThread) {
    // A client built with a null gateway sends nothing and answers with the empty string.
    if (!gateway) return "";
    MessageObject record =
        directRecord("Applet", {"TrayNotificationManager_CoreExt", "1.0", ""},
                     {sourceID, sourceVersion, sourceInstanceID}, message, xmlData, isAsync);
    record.mainThread = mainThread;
    return gateway->sendMessage(record);
}

std::string NotificationManagerClient::showTrayNotification(TrayNotificationData& data, bool isAsync,
                                                            bool mainThread) {
    // Each field is filled separately, so a route that has only an id keeps it and takes the
    // client's version and instance ID.
    if (data.client.id.empty()) data.client.id = sourceID;
    if (data.client.version.empty()) data.client.version = sourceVersion;
    if (data.client.instanceId.empty()) data.client.instanceId = sourceInstanceID;
    return send("ShowTrayNotification", data.toXmlString(), isAsync, mainThread);
}

std::string NotificationManagerClient::removeTrayNotification(const std::string& xmlData,
                                                              bool isAsync, bool mainThread) {
    return send("RemoveTrayNotification", xmlData, isAsync, mainThread);
}

std::string NotificationManagerClient::sendMessageToTrayNotificationManager(
    const std::string& message, const std::string& xmlData, bool isAsync) {
    return send(message, xmlData, isAsync, false);
}
