#include "styles/IniStylesManager.h"

#include "styles/StyleText.h"
#include "utils/StringUtils.h"

namespace {

const char* const kBlanks = " \t\r\n";

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// What the C library's atoi reads, written back as decimal text.
std::string normalisedNumber(const std::string& value) {
    return StringUtils::IntToNativeString(StringUtils::NativeStringToInt(value));
}

} // namespace

bool IniStylesManager::loadStylesFromStream(std::stringstream& stream) {
    FileStreamReader reader;
    reader.initFileReader(stream);
    return processStream(reader);
}

bool IniStylesManager::loadStylesFromText(const std::string& text) {
    std::stringstream stream(text);
    return loadStylesFromStream(stream);
}

bool IniStylesManager::loadStylesFile(const std::string& path) {
    bool loaded = false;
    {
        FileStreamReader reader;
        if (reader.initFileReader(path)) loaded = processStream(reader);
    }
    std::string locale;
    styleText::osLocale(locale);
    std::string overlay = path + "." + locale;
    bool isDirectory = false;
    if (styleText::pathExists(overlay, isDirectory) && !isDirectory) {
        FileStreamReader reader;
        if (reader.initFileReader(overlay) && processStream(reader)) loaded = true;
    }
    return loaded;
}

bool IniStylesManager::processStream(FileStreamReader& reader) {
    if (!reader.checkIfValid()) return false;

    std::string current;       // header text of the current section, brackets included
    bool sectionMissing = false;
    int includeCount = 0;      // runs on across re-opened sections
    std::string line;
    while (reader.ReadLine(line)) {
        line = StringUtils::Trim(line, kBlanks);
        if (line.empty() || line[0] == ';') continue;
        bool removal = line[0] == '!';
        if (removal) line.erase(0, 1);

        if (!line.empty() && line[0] == '[') {
            current = line;
            auto section = m_sections.find(current);
            if (section == m_sections.end()) {
                sectionMissing = true;
                includeCount = 0;
            } else {
                if (removal) m_sections.erase(section);
                sectionMissing = false;
            }
            continue;
        }

        size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        std::string key = StringUtils::Trim(line.substr(0, equals), kBlanks);
        std::string value = StringUtils::Trim(line.substr(equals + 1), kBlanks);

        if (startsWith(key, "FontHeight") || startsWith(key, "FontWidth")) {
            value = normalisedNumber(value);
        } else if (key == "FontFace" && !m_customFontFace.empty()) {
            value = m_customFontFace;
        }

        if (key == "$Include") {
            if (removal) {
                auto section = m_sections.find(current);
                if (section == m_sections.end()) continue;
                auto& entries = section->second;
                for (auto entry = entries.begin(); entry != entries.end();) {
                    if (startsWith(entry->first, "$Include") && entry->second == value) {
                        entry = entries.erase(entry);
                    } else {
                        ++entry;
                    }
                }
                continue;
            }
            key += std::to_string(includeCount++);
        }

        if (sectionMissing && !removal) {
            m_sections[current].emplace(key, value);
            sectionMissing = false;
            continue;
        }
        auto section = m_sections.find(current);
        if (section == m_sections.end()) continue;
        auto& entries = section->second;
        if (removal) {
            entries.erase(key);
            entries.emplace("!" + key, "");
        } else {
            entries[key] = value;
        }
    }
    resolveDependencies();
    return true;
}
