// Client of the host's command centre (target type "CmdCtr"). Records go out
// as filled, with the client's own identity as their source.
#pragma once

#include <cstdint>
#include <string>

class ExternalGatewayBase;

struct CmdCntrClientInfo {
    std::string sourceID;
    std::string sourceVersion;
    std::string sourceInstanceID;
};

class CmdCntrClient {
public:
    CmdCntrClient(ExternalGatewayBase* gateway, const CmdCntrClientInfo& info);

    // Asynchronous; false without sending for an empty name, else true.
    bool sendMessageToCmdCntr(const std::string& message, const std::string& xmlData,
                              const std::string& targetID, const std::string& targetVersion,
                              const std::string& targetInstanceID, bool enableLog = true);
    // enableLog false for a broadcast that carries a credential.
    bool sendBroadcastMessage(const std::string& message, const std::string& xmlData, bool enableLog = true);
    bool sendMessageToFluxa(const std::string& message, const std::string& xmlData);
    bool sendMessageToTSLibrary(const std::string& message, const std::string& xmlData);
    bool sendMessageToTSXProcess(const std::string& message, const std::string& xmlData);

    std::string getAppPath(const std::string& appId);
    bool launchApp(const std::string& specifier, bool focus, const std::string& cmdLine, bool isAsync);
    bool isAppInstalled(const std::string& appId);
    bool isAppRunning(const std::string& appId);
    int32_t getProcessId(const std::string& appId);

private:
    std::string send(const std::string& message, const std::string& xmlData,
                     const std::string& targetID, const std::string& targetVersion,
                     const std::string& targetInstanceID, bool isAsync, bool enableLog = true);

    ExternalGatewayBase* gateway;
    std::string sourceID;
    std::string sourceVersion;
    std::string sourceInstanceID;
};
