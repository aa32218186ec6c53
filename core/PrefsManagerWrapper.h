// Client of the host's preference store ("K3Prefs_CoreExt") for one preference
// domain, and reader of the local configuration whose path the store names.
#pragma once

#include <map>
#include <string>

class ExternalGatewayBase;

struct PrefsManagerClientInfo {
    std::string sourceID;
    std::string sourceVersion;
    std::string sourceInstanceID;
    std::string targetID;
    std::string targetVersion;
    std::string appID;
    bool encrypted = false;
};

class PrefsManagerWrapper {
public:
    PrefsManagerWrapper(ExternalGatewayBase* gateway, const PrefsManagerClientInfo& info);

    // value := the store's reply verbatim; true once the request was sent.
    bool getValue(const std::string& key, const std::string& defaultValue, std::string& value,
                  bool global);
    // True exactly when the store answers "Success".
    bool setValue(const std::string& key, const std::string& value, bool persist, bool global);
    bool clearPrefCache(bool global);
    bool save();
    bool getTSRCConfigXmlPath(std::string& reply);

    // Reads namespaces and host redirections; entries already read are kept.
    bool initLocalConfig();
    std::string getNamespaceProperty(const std::string& namespaceName,
                                     const std::string& propertyName, const char* defaultValue);
    std::string getRedirectionUrl(const std::string& url);
    static std::string getProtocolFromURL(const std::string& url);
    static std::string getHostNameWithPortFromURL(const std::string& url);

    void sendMessageFromClient(const std::string& message, const std::string& xmlData,
                               std::string& reply);

private:
    ExternalGatewayBase* gateway;
    std::string sourceID;
    std::string sourceVersion;
    std::string sourceInstanceID;
    std::string targetID;
    std::string targetVersion;
    std::string appID;
    bool encrypted;
    std::map<std::string, std::string> hostRedirections;
    std::map<std::string, std::map<std::string, std::string>> namespaces;
};
