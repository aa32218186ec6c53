// The analytics records: an event with its attributes, and a client-app
// descriptor, each with its XML form.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Analytics {

class TRKEvent {
public:
    // Appends (name, value); false and nothing added when either is null.
    bool addEventAttribute(const char* name, const char* value);
    // out := the event document (root "event"); written only on success.
    bool toXMLString(std::string& out) const;

    std::vector<std::pair<std::string, std::string>> params;
    std::string eventCode;
    std::string eventSubCode;
    std::string userGuid;
    std::string eventReqActionCode;
    std::string userTID;
    std::string blob;
};

class ClientAppDescriptor {
public:
    bool toXMLString(std::string& out) const;

    std::string clientAppName;
    std::string clientAppVersion;
    std::string trkPrefix;
};

} // namespace Analytics
