// The preference-store applet "K3Prefs_CoreExt": values per preference domain
// (appID) and key, per user or global. Values set with persist go to
// Preferences.xml in the host's data folder at once, so they survive a restart;
// values sent with the encrypted flag stay in memory only.
#pragma once

#include "host/StandIn.h"

#include <map>
#include <string>
#include <tuple>

namespace k3host {

class PreferenceStore : public StandIn {
public:
    static constexpr const char* kID = "K3Prefs_CoreExt";

    explicit PreferenceStore(std::string dataFolder);

    // Direct access for tests and the host; set() persists.
    std::optional<std::string> value(const std::string& appID, const std::string& key, bool global) const;
    void set(const std::string& appID, const std::string& key, const std::string& value, bool global);
    void erase(const std::string& appID, const std::string& key, bool global);

    std::string preferencesFile() const;
    std::string localConfigFile() const;
    // The last person GUID handed over with "SetPersonGuid".
    std::string personGuid() const;

private:
    using Key = std::tuple<bool, std::string, std::string>;  // global, appID, key
    struct Entry {
        std::string value;
        bool persisted = false;
        bool encrypted = false;
    };

    Reply getValue(const HostMessage& m);
    Reply setValue(const HostMessage& m);
    Reply localConfigPath(const HostMessage& m);
    void load();
    bool save() const;  // call with m_mutex held

    std::string m_dataFolder;
    mutable std::mutex m_mutex;
    std::map<Key, Entry> m_values;
    std::string m_personGuid;
};

} // namespace k3host
