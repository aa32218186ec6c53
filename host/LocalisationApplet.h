// The localisation applet "LocManager_CoreExt": texts of localisation keys from
// string tables in files, <data folder>/Localization/<locale>.xml:
//     <strings><string key="$$$/TSRC/Quit">Quit</string>...</strings>
// A key that carries "=default text" and is not in the table answers its default.
#pragma once

#include "host/StandIn.h"

#include <map>
#include <string>

namespace k3host {

class LocalisationApplet : public StandIn {
public:
    static constexpr const char* kID = "LocManager_CoreExt";

    explicit LocalisationApplet(std::string dataFolder);

    // The locale answered to "GetLocaleForApplet" and whose table is read; "en_US" at first.
    void setLocale(const std::string& locale);
    std::string locale() const;
    // Re-reads the table of the current locale.
    void reload();
    // Adds or replaces one text in memory (tests).
    void setText(const std::string& key, const std::string& text);
    std::optional<std::string> lookup(const std::string& key) const;

    std::string tableFile(const std::string& locale) const;

private:
    Reply localize(const HostMessage& m) const;

    std::string m_dataFolder;
    mutable std::mutex m_mutex;
    std::string m_locale = "en_US";
    std::map<std::string, std::string> m_texts;
};

} // namespace k3host
