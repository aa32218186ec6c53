// The container's proxy settings, held in memory for the sibling applets:
// one applet hands them over, any applet reads them back, each on its own
// thread, so the record sits behind a lock. The password is kept in memory
// only; nothing writes it to a log or a file.
#pragma once

#include <mutex>
#include <string>

class NetworkPreferences {
public:
    // Only Server carries server, port and credentials. The XML digit runs
    // the other way: Server is written "2", Code1 "1", Code0 "0".
    enum class PreferenceType : int { Server = 0, Code1 = 1, Code0 = 2 };

    struct Fields {
        PreferenceType proxyType = PreferenceType::Server;
        std::string proxyServer;
        std::string proxyPort;
        std::string proxyUser;
        std::string proxyPassword;
        bool passwordNeeded = false;
    };

    // Reads "<response><preferences>...</preferences></response>" into the
    // record. Elements that are not read keep their fields; text that does
    // not parse changes nothing.
    void parseNetworkPrefs(std::string xml);

    // The record in the same form; user and password only for Server with
    // passwordNeeded set.
    std::string getNetworkPrefsString() const;

    void setProxyType(PreferenceType type);
    void setProxyServer(const std::string& server);
    // A consistent copy of the record.
    Fields snapshot() const;

private:
    mutable std::mutex lock;  // never held across a send
    Fields fields;
};
