/*
 * Answers localisation requests from a map of key to text. reload() fills the map from the current
 * locale's file, at construction and after each change of locale. localize() looks up each
 * requested key through lookup(), which falls back on the default text carried in the key.
 */
#include "host/LocalisationApplet.h"

#include "host/HostXml.h"

#include <fstream>
#include <sstream>

namespace k3host {

LocalisationApplet::LocalisationApplet(std::string dataFolder)
    : StandIn("Applet", kID), m_dataFolder(std::move(dataFolder)) {
    reload();
    on("LocalizeData", [this](const HostMessage& m) { return localize(m); });
    on("GetLocaleForApplet", [this](const HostMessage&) -> Reply { return locale(); });
}

std::string LocalisationApplet::tableFile(const std::string& locale) const {
    return m_dataFolder + "/Localization/" + locale + ".xml";
}

// The lock ends before reload(), which takes the same non-recursive mutex itself.
void LocalisationApplet::setLocale(const std::string& locale) {
    {
        std::lock_guard lock(m_mutex);
        m_locale = locale;
    }
    reload();
}

std::string LocalisationApplet::locale() const {
    std::lock_guard lock(m_mutex);
    return m_locale;
}

// The file is read without the lock and the finished map is moved in at the end, so lookups
// meanwhile see the old table. A missing file leaves the table empty, and texts added by setText()
// are lost.
void LocalisationApplet::reload() {
    std::map<std::string, std::string> texts;
    std::ifstream in(tableFile(locale()));
    if (in) {
        std::stringstream content;
        content << in.rdbuf();
        HostXml doc(content.str());
        for (const auto& e : doc.all("string")) {
            auto key = e.attributes.find("key");
            // emplace keeps the first text when a key occurs twice.
            if (key != e.attributes.end()) texts.emplace(key->second, e.text);
        }
    }
    std::lock_guard lock(m_mutex);
    m_texts = std::move(texts);
}

void LocalisationApplet::setText(const std::string& key, const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_texts[key] = text;
}

std::optional<std::string> LocalisationApplet::lookup(const std::string& key) const {
    {
        std::lock_guard lock(m_mutex);
        auto it = m_texts.find(key);
        if (it != m_texts.end()) return it->second;
    }
    // Splits at the first "=", so "k=a=b" answers "a=b".
    const auto eq = key.find('=');
    if (eq != std::string::npos) return key.substr(eq + 1);
    return std::nullopt;
}

Reply LocalisationApplet::localize(const HostMessage& m) const {
    HostXml request(m.xmlData);
    std::string body;
    for (const auto& data : request.all("data")) {
        // Keys with neither text nor default are left out of the answer; the others carry their
        // key in toLocalize, so the reader can match them up.
        if (auto text = lookup(data.text))
            body += "<data toLocalize=\"" + HostXml::escape(data.text) + "\">" + HostXml::escape(*text) + "</data>";
    }
    if (body.empty()) return "<undefined/>";
    return "<localizedData>" + body + "</localizedData>";
}

} // namespace k3host
