#include "styles/StylesManagerBase.h"

#include "utils/LocalizationUtils.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

#include <algorithm>
#include <string_view>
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
    if (wanted.empty()) BrennUtils::LocalizationUtils::GetOSLocale(wanted);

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

namespace {

// The text after the reference mark ("$", or "+$" when marked ones count);
// empty when value is no reference.
std::string_view referenceText(const std::string& value, bool acceptMarked) {
    std::string_view text = value;
    if (text.size() > 1 && text[0] == '$') return text.substr(1);
    if (acceptMarked && text.size() > 2 && text[0] == '+' && text[1] == '$') return text.substr(2);
    return {};
}

} // namespace

bool StylesManagerBase::getReferenceTarget(const std::string& section, const std::string& value,
                                           bool acceptMarked, std::string& out) {
    std::string_view rest = referenceText(value, acceptMarked);
    if (rest.empty()) return false;
    // "[Section].key" names its section; anything else is a key of this one.
    if (rest[0] == '[' && rest.find('.') != std::string_view::npos) {
        out.assign(rest);
    } else {
        out.assign(section).append(1, '.').append(rest);
    }
    return true;
}

bool StylesManagerBase::splitReference(std::string_view text, Location& out) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (!text.empty() && text[0] == '$') text.remove_prefix(1);
    size_t dot = text.find('.');
    if (dot == std::string_view::npos) return false;
    out.section.assign(text.substr(0, dot));
    out.key.assign(text.substr(dot + 1));
    return true;
}

std::string* StylesManagerBase::entryAt(const Location& location) {
    auto section = m_sections.find(location.section);
    if (section == m_sections.end()) return nullptr;
    auto entry = section->second.find(location.key);
    return entry == section->second.end() ? nullptr : &entry->second;
}

void StylesManagerBase::resolveChainFrom(const Location& start, std::string* value,
                                         ResolveScratch& scratch) {
    // Chains are short: the entries met so far, found by address.
    std::vector<std::string*>& chain = scratch.chain;
    chain.clear();
    Location at = start;
    for (;;) {
        if (std::find(chain.begin(), chain.end(), value) != chain.end()) return;  // a cycle
        if (!getReferenceTarget(at.section, *value, true, scratch.target)) {
            for (std::string* link : chain) *link = *value;
            return;
        }
        if ((*value)[0] != '+') value->insert(0, "+");
        chain.push_back(value);
        if (!splitReference(scratch.target, at)) return;
        value = entryAt(at);
        if (!value) return;  // a missing section or key
    }
}

void StylesManagerBase::resolveDependencies() {
    ResolveScratch scratch;
    // Resolution writes only plain values and marks and adds or removes no
    // entry, so one pass in sheet order meets every reference still unmarked.
    for (auto& section : m_sections) {
        for (auto& entry : section.second) {
            if (referenceText(entry.second, false).empty()) continue;
            entry.second.insert(0, "+");
            resolveChainFrom(Location{section.first, entry.first}, &entry.second, scratch);
        }
    }
    // What stayed unresolved loses its mark and keeps its text as written.
    for (auto& section : m_sections) {
        for (auto& entry : section.second) {
            std::string& value = entry.second;
            if (value.compare(0, 2, "+$") == 0 && !referenceText(value, true).empty()) {
                value.erase(0, 1);
            }
        }
    }
}
