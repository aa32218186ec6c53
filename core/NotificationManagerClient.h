// Client of the tray-notification applet ("TrayNotificationManager_CoreExt").
// Records go out as filled, with the client's own identity as their source.
#pragma once

#include <string>

class ExternalGatewayBase;
class TrayNotificationData;

struct NotificationManagerClientInfo {
    std::string sourceID;
    std::string sourceVersion;
    std::string sourceInstanceID;
};

class NotificationManagerClient {
public:
    NotificationManagerClient(ExternalGatewayBase* gateway, const NotificationManagerClientInfo& info);

    // Fills the empty fields of the notification's reply route from the
    // client's identity (the caller's record keeps them), then sends it.
    std::string showTrayNotification(TrayNotificationData& data, bool isAsync, bool mainThread);
    std::string removeTrayNotification(const std::string& xmlData, bool isAsync, bool mainThread);
    std::string sendMessageToTrayNotificationManager(const std::string& message,
                                                     const std::string& xmlData, bool isAsync);

    const std::string& getSourceID() const { return sourceID; }
    const std::string& getSourceVersion() const { return sourceVersion; }
    const std::string& getSourceInstanceID() const { return sourceInstanceID; }

private:
    std::string send(const std::string& message, const std::string& xmlData, bool isAsync,
                     bool mainThread);

    ExternalGatewayBase* gateway;
    std::string sourceID;
    std::string sourceVersion;
    std::string sourceInstanceID;
};
