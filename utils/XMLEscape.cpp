/*
 * Finds characters an XML receiver would reject, swaps each for U+FFFD, and escapes the markup of
 * values that are joined into a payload, with a warning when a swap was needed.
 */
#include "utils/XMLEscape.h"

#include "utils/BrennLog.h"
#include "utils/StringUtils.h"

#include <cstdint>

namespace BrennUtils {

bool ReplaceUnparsableXMLText(const std::string& text, std::string& out) {
    constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string result;
    bool changed = false;
    uint32_t cp = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t length = StringUtils::UTF8SequenceAt(text, pos, cp);
        // The length test comes first because cp keeps an older value when no sequence starts at
        // pos.
        bool parsable = length != 0 && (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r') &&
                        cp != 0xFFFE && cp != 0xFFFF;
        if (parsable) {
            if (changed) {
                result.append(text, pos, length);
            }
            pos += length;
            continue;
        }
        if (!changed) {
            // Copying starts at the first unparsable character, so ordinary text costs no copy.
            result.assign(text, 0, pos);
            changed = true;
        }
        result += kReplacement;
        // A stray byte advances by one, so two of them give two replacements.
        pos += length != 0 ? length : 1;
    }
    if (changed) {
        out = std::move(result);
    }
    return changed;
}

std::string EscapeOutsideXMLText(const std::string& text, const char* payload) {
    std::string replaced;
    if (!ReplaceUnparsableXMLText(text, replaced)) {
        return EscapeXMLText(text);
    }
    brennLog(nullptr, kLogWarning, "XMLParser",
             "%s...value holds characters that XML cannot carry, replaced by U+FFFD", payload);
    return EscapeXMLText(replaced);
}

} // namespace BrennUtils
