/*
 * Turns style-sheet text into the sections and entries of m_sections. Files and streams come
 * through processStream and text in memory through processText; both feed processLine one line at
 * a time, with a LoadState that remembers the current section. References are resolved once after
 * the last line, since a reference may name an entry further down. Loads add to the sections
 * already held, which is how a locale overlay changes single entries of its base sheet.
 */
#include "styles/IniStylesManager.h"

#include "styles/StyleText.h"
#include "utils/LocalizationUtils.h"
#include "utils/StringUtils.h"

namespace {

// "\r" counts as blank, so sheets with Windows line ends parse like the others.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// What the C library's atoi reads, written back as decimal text.
std::string normalisedNumber(std::string_view value) {
    return StringUtils::IntToNativeString(StringUtils::NativeStringToInt(std::string(value)));
}

} // namespace

bool IniStylesManager::loadStylesFromStream(std::stringstream& stream) {
    FileStreamReader reader;
    // The return value says nothing about an empty source; processStream finds that out through
    // checkIfValid.
    reader.initFileReader(stream);
    return processStream(reader);
}

bool IniStylesManager::loadStylesFromText(const std::string& text) {
    // Empty text is no sheet, as an empty stream is.
    if (text.empty()) return false;
    processText(text);
    return true;
}

bool IniStylesManager::loadStylesFile(const std::string& path) {
    bool loaded = false;
    {
        FileStreamReader reader;
        if (reader.initFileReader(path)) loaded = processStream(reader);
    }
    std::string locale;  // empty: "en_US" when no preferred language converts
    BrennUtils::LocalizationUtils::GetOSLocale(locale);
    // For "Styles.ini" and the locale "fr_FR" this is "Styles.ini.fr_FR". The overlay is read
    // second so that its entries win, and it is tried even when the base sheet failed.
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
    LoadState state;
    std::string line;
    while (reader.ReadLine(line)) processLine(line, state);
    resolveDependencies();
    return true;
}

void IniStylesManager::processText(std::string_view text) {
    LoadState state;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        processLine(text.substr(at, end - at), state);
        // Steps over the newline. A last line without one ends at text.size(), so at passes the
        // end and the loop stops.
        at = end + 1;
    }
    resolveDependencies();
}

void IniStylesManager::processLine(std::string_view line, LoadState& state) {
    line = trimmed(line);
    if (line.empty() || line[0] == ';') return;
    bool removal = line[0] == '!';
    if (removal) line.remove_prefix(1);

    if (!line.empty() && line[0] == '[') {
        state.current.assign(line);
        auto section = m_sections.find(state.current);
        // Cleared before the section may be erased, so entries never points into a removed
        // section. After "![Name]" of an existing section it stays null, and the lines up to the
        // next header are ignored.
        state.entries = nullptr;
        if (section == m_sections.end()) {
            // The section is not created yet: the first ordinary entry does that, so a header with
            // nothing under it leaves no section behind.
            state.sectionMissing = true;
            state.includeCount = 0;
        } else {
            if (removal) {
                m_sections.erase(section);
            } else {
                state.entries = &section->second;
            }
            state.sectionMissing = false;
        }
        return;
    }

    // Removal lines need the "=" as well: "!Color=" removes Color, while "!Color" is skipped.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) return;
    std::string_view keyText = trimmed(line.substr(0, equals));
    std::string_view valueText = trimmed(line.substr(equals + 1));

    // Declared out here because value below may be a view into it and is used to the end of the
    // function.
    std::string replaced;  // the value when it is not the text as written
    bool isReplaced = false;
    if (startsWith(keyText, "FontHeight") || startsWith(keyText, "FontWidth")) {
        replaced = normalisedNumber(valueText);
        isReplaced = true;
    } else if (keyText == "FontFace" && !m_customFontFace.empty()) {
        replaced = m_customFontFace;
        isReplaced = true;
    }
    std::string_view value = isReplaced ? std::string_view(replaced) : valueText;

    std::string key(keyText);
    if (key == "$Include") {
        if (removal) {
            if (!state.entries) return;
            auto& entries = *state.entries;
            // An include is removed by its value, since its stored key carries a number. Every
            // match goes, and no marker is left.
            for (auto entry = entries.begin(); entry != entries.end();) {
                if (startsWith(entry->first, "$Include") && entry->second == value) {
                    entry = entries.erase(entry);
                } else {
                    ++entry;
                }
            }
            return;
        }
        // Numbering keeps several includes apart under unique keys: a new section's first becomes
        // "$Include0", the next "$Include1".
        key += std::to_string(state.includeCount++);
    }

    if (state.sectionMissing && !removal) {
        state.entries = &m_sections[state.current];
        state.entries->emplace(std::move(key), value);
        state.sectionMissing = false;
        return;
    }
    if (!state.entries) return;
    auto& entries = *state.entries;
    if (removal) {
        entries.erase(key);
        // Erasing is not enough, as the key could still come in through an include; the "!" marker
        // tells the section merge to leave it out.
        entries.emplace("!" + key, "");
    } else {
        // A repeated key overwrites the earlier value, so the last line wins.
        entries[std::move(key)].assign(value);
    }
}
