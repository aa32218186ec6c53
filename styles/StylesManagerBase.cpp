#include "styles/StylesManagerBase.h"

#include "styles/StyleText.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

#include <set>
#include <vector>

bool StylesManagerBase::FindKeyInSection(const std::string& section, const std::string& key,
                                         std::string& value) {
    auto found = m_sections.find(section);
    if (found == m_sections.end()) return false;
    auto entry = found->second.find(key);
    if (entry == found->second.end()) return false;
    value = entry->second;
    return true;
}

bool StylesManagerBase::getMapForSectionInt(const std::string& section,
                                            KeyValueMap<std::string, std::string>& out,
                                            bool merge) const {
    if (m_sections.empty()) return false;
    auto found = m_sections.find(section);
    if (found == m_sections.end()) return false;
    if (merge) {
        for (const auto& entry : found->second) out.insert(entry);
    } else {
        out = found->second;
    }
    return true;
}

bool StylesManagerBase::getMapForSection(const std::string& section,
                                         KeyValueMap<std::string, std::string>& out) const {
    std::vector<std::string> pending{section};
    std::set<std::string> visited;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (visited.insert(name).second) {
            auto found = m_sections.find(name);
            if (found != m_sections.end()) {
                for (const auto& entry : found->second) out.insert(entry);
            }
        }
        // The includes gathered so far are followed in number order; a gap ends them.
        for (int n = 0;; ++n) {
            auto include = out.find("$Include" + std::to_string(n));
            if (include == out.end()) break;
            pending.push_back("[" + include->second + "]");
            out.erase(include);
        }
    }
    // Removal markers ("!" sorts before every key character in use) come first.
    while (!out.empty() && out.begin()->first[0] == '!') {
        std::string removed = out.begin()->first.substr(1);
        out.erase(removed);
        out.erase(out.begin());
    }
    return m_sections.count(section) != 0;
}

bool StylesManagerBase::setStyleCustomizationXMLPath(const std::string& path,
                                                     const std::string& locale) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLPath(path)) return false;
    std::string wanted = locale;
    if (wanted.empty()) styleText::osLocale(wanted);

    int count = 0;
    ODNodeList styles = parser.getNodeListForXQuery("//styles/style", &count);
    for (int i = 0; i < count; ++i) {
        ODNode style = parser.getNodeAtIndexFromNodeList(styles, i);
        auto attributes = parser.getAttrsMapOfNode(style);
        auto attribute = attributes.find("locale");
        std::string styleLocale = attribute == attributes.end() ? "" : attribute->second;
        if (styleLocale != wanted) continue;
        // The first match decides, also when it names no face (no override then).
        auto children = parser.getMapFromNode(style);
        auto face = children.find("fontFace");
        m_customFontFace = face == children.end() ? "" : face->second;
        break;
    }
    return true;
}

std::string StylesManagerBase::getReferenceTarget(const std::string& section,
                                                  const std::string& value, bool acceptMarked) {
    if (value.empty()) return "";
    std::string rest;
    if (value[0] == '$') {
        rest = value.substr(1);
    } else if (acceptMarked && value.compare(0, 2, "+$") == 0) {
        rest = value.substr(2);
    } else {
        return "";
    }
    if (rest.empty()) return "";
    std::vector<std::string> pieces;
    StringUtils::SplitStrings(pieces, rest, ".");
    if (pieces.size() == 1 || pieces[0].empty() || pieces[0][0] != '[') {
        pieces[0] = section + "." + pieces[0];
    }
    return StringUtils::CombineStrings(pieces, ".");
}

bool StylesManagerBase::splitReference(const std::string& reference, Location& out) {
    std::string text = reference;
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    if (!text.empty() && text[0] == '$') text.erase(0, 1);
    size_t dot = text.find('.');
    if (dot == std::string::npos) return false;
    out.section = text.substr(0, dot);
    out.key = text.substr(dot + 1);
    return true;
}

bool StylesManagerBase::findNextReferenceEntry(Location& cursor) const {
    // Entries before the cursor were found plain before, and resolution only
    // writes plain values or marks, so the search resumes where it stopped.
    for (auto section = m_sections.lower_bound(cursor.section); section != m_sections.end();
         ++section) {
        const auto& entries = section->second;
        auto entry = section->first == cursor.section ? entries.lower_bound(cursor.key)
                                                      : entries.begin();
        for (; entry != entries.end(); ++entry) {
            const std::string& value = entry->second;
            if (!value.empty() && value[0] == '$' &&
                !getReferenceTarget(section->first, value, false).empty()) {
                cursor.section = section->first;
                cursor.key = entry->first;
                return true;
            }
        }
    }
    return false;
}

std::string* StylesManagerBase::entryAt(const Location& location) {
    auto section = m_sections.find(location.section);
    if (section == m_sections.end()) return nullptr;
    auto entry = section->second.find(location.key);
    return entry == section->second.end() ? nullptr : &entry->second;
}

void StylesManagerBase::resolveChainFrom(const Location& start) {
    std::set<std::pair<std::string, std::string>> visited;
    std::vector<std::string*> chain;
    Location at = start;
    for (;;) {
        if (!visited.emplace(at.section, at.key).second) return;  // a cycle
        std::string* value = entryAt(at);
        if (!value) return;  // a missing section or key
        std::string target = getReferenceTarget(at.section, *value, true);
        if (target.empty()) {
            std::string plain = *value;
            for (std::string* link : chain) *link = plain;
            return;
        }
        if ((*value)[0] != '+') value->insert(0, "+");
        chain.push_back(value);
        if (!splitReference(target, at)) return;
    }
}

void StylesManagerBase::resolveDependencies() {
    Location cursor;
    while (findNextReferenceEntry(cursor)) {
        std::string* start = entryAt(cursor);
        start->insert(0, "+");
        resolveChainFrom(cursor);
    }
    // What stayed unresolved loses its mark and keeps its text as written.
    for (auto& section : m_sections) {
        for (auto& entry : section.second) {
            std::string& value = entry.second;
            if (value.compare(0, 2, "+$") == 0 &&
                !getReferenceTarget(section.first, value, true).empty()) {
                value.erase(0, 1);
            }
        }
    }
}
