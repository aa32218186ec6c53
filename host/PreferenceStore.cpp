/*
 * Answers the module's preference messages from a map held in memory and mirrors its persisted
 * entries to an XML file. The constructor loads the file and then registers the handlers, which
 * parse the request and read or change the map under m_mutex. A change to a persisted entry
 * rewrites the whole file, so whatever is to survive must be in the map when save() runs.
 */
#include "host/PreferenceStore.h"

#include "host/HostXml.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace k3host {
namespace {
// Only the exact text "true" counts; "TRUE" and "1" are false.
bool isTrue(const std::string& s) { return s == "true"; }
} // namespace

PreferenceStore::PreferenceStore(std::string dataFolder)
    : StandIn("Applet", kID), m_dataFolder(std::move(dataFolder)) {
    load();
    on("GetValue", [this](const HostMessage& m) { return getValue(m); });
    on("SetValue", [this](const HostMessage& m) { return setValue(m); });
    on("Save", [this](const HostMessage&) -> Reply {
        std::lock_guard lock(m_mutex);
        return save() ? "Success" : "Failure";
    });
    on("ClearPrefCache", "Success");
    on("GetLocalConfigXmlPath", [this](const HostMessage& m) { return localConfigPath(m); });
    on("SetPersonGuid", [this](const HostMessage& m) -> Reply {
        std::lock_guard lock(m_mutex);
        m_personGuid = HostXml(m.xmlData).text("pguid");
        return "Success";
    });
}

std::string PreferenceStore::preferencesFile() const { return m_dataFolder + "/Preferences.xml"; }
std::string PreferenceStore::localConfigFile() const { return m_dataFolder + "/LocalConfig.xml"; }

std::string PreferenceStore::personGuid() const {
    std::lock_guard lock(m_mutex);
    return m_personGuid;
}

Reply PreferenceStore::getValue(const HostMessage& m) {
    HostXml request(m.xmlData);
    if (!request.ok()) return "";
    // value() takes m_mutex itself, so it must not be held here: std::mutex is not recursive. A
    // stored empty value is returned as it is; the request's default serves only for a key that is
    // not stored.
    auto v = value(request.text("appID"), request.text("key"), isTrue(request.text("global")));
    return v ? *v : request.text("default");
}

Reply PreferenceStore::setValue(const HostMessage& m) {
    HostXml request(m.xmlData);
    if (!request.ok() || request.text("key").empty()) return "Failure";
    // The scope is part of the key, so a global and a per-user value of the same name are separate
    // entries.
    const Key key{isTrue(request.text("global")), request.text("appID"), request.text("key")};
    std::lock_guard lock(m_mutex);
    Entry& e = m_values[key];
    e.value = request.text("value");
    // This stand-in has no keychain: a value the module wants kept encrypted is
    // held for the session only and never written to the file in the clear.
    e.encrypted = isTrue(request.text("encrypted"));
    // Persistence sticks: after one request with persist, a later one without it still goes to the
    // file. The encrypted flag overrides both.
    e.persisted = !e.encrypted && (e.persisted || isTrue(request.text("persist")));
    // "Failure" speaks of the file only; the new value already stands in memory.
    if (e.persisted && !save()) return "Failure";
    return "Success";
}

Reply PreferenceStore::localConfigPath(const HostMessage&) {
    const std::string path = localConfigFile();
    std::error_code ec;
    // Written only when absent, so an existing configuration keeps its content.
    if (!std::filesystem::exists(path, ec)) {
        std::ofstream out(path);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<K3Config>\n  <config>\n    <namespace name=\"tsrc.container\"/>\n  </config>\n"
               "  <redirections>\n    <hostRedirections/>\n  </redirections>\n</K3Config>\n";
    }
    return "<K3Prefs>" + HostXml::element("output", path) + "</K3Prefs>";
}

std::optional<std::string> PreferenceStore::value(const std::string& appID, const std::string& key,
                                                  bool global) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(Key{global, appID, key});
    if (it == m_values.end()) return std::nullopt;
    return it->second.value;
}

void PreferenceStore::set(const std::string& appID, const std::string& key, const std::string& value,
                          bool global) {
    std::lock_guard lock(m_mutex);
    m_values[Key{global, appID, key}] = Entry{value, true};
    save();
}

void PreferenceStore::erase(const std::string& appID, const std::string& key, bool global) {
    std::lock_guard lock(m_mutex);
    // Erasing an unknown key changes nothing in the map. For a stored one, the rewrite that
    // follows drops it from the file.
    m_values.erase(Key{global, appID, key});
    save();
}

void PreferenceStore::load() {
    std::ifstream in(preferencesFile());
    // No file yet means an empty store, as on a first start.
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    HostXml doc(text.str());
    for (const auto& e : doc.all("value")) {
        auto attr = [&](const char* name) {
            auto it = e.attributes.find(name);
            return it == e.attributes.end() ? std::string() : it->second;
        };
        // Marked persisted, or the next save() would leave the entry out of the file it came from.
        // A scope other than "global", or none, makes it a per-user value.
        m_values[Key{attr("scope") == "global", attr("appID"), attr("key")}] = Entry{e.text, true};
    }
}

bool PreferenceStore::save() const {
    std::error_code ec;
    std::filesystem::create_directories(m_dataFolder, ec);
    // Written aside and renamed, so a crash never leaves half a file.
    const std::string tmp = preferencesFile() + ".new";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return false;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences>\n";
        for (const auto& [key, entry] : m_values) {
            // Session-only values, the encrypted ones among them, are left out here.
            if (!entry.persisted) continue;
            out << "  <value scope=\"" << (std::get<0>(key) ? "global" : "user") << "\" appID=\""
                << HostXml::escape(std::get<1>(key)) << "\" key=\"" << HostXml::escape(std::get<2>(key))
                << "\">" << HostXml::escape(entry.value) << "</value>\n";
        }
        out << "</preferences>\n";
        // Flushing brings out write errors such as a full disk while the old file is still in
        // place.
        if (!out.flush()) return false;
    }
    std::filesystem::rename(tmp, preferencesFile(), ec);
    return !ec;
}

} // namespace k3host
