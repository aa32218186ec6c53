// Client of the container's business-logic applet. Every record is stamped
// with the module's own identity by the context's gateway.
#pragma once

#include <string>

class MessageObject;

class ContainerBL {
public:
    ContainerBL();

    std::string appletID;
    std::string appletVersion;
    std::string appletInstanceID;

    void quit();
    // The caller's record gets the target fields and the source stamp.
    std::string sendMessageToContainerBL(MessageObject& record);
    std::string sendMessageToBL(const std::string& message, const std::string& xmlData, bool isAsync);
    void sendMessageToBL(int index, bool updatesAndRequestsView, bool sendTRKEvent);
    void saveNetworkPrefs(const std::string& xml);
    void sendProxyDataToBL(const std::string& user, const std::string& password, bool save);
    void sendProxyScrimHiddenSignalToBL();
    void sendProxyIpCancelToBL(const std::string& xml);

private:
    std::string send(MessageObject& record);
};
