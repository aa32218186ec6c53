// Text on its way into XML that a receiver must be able to parse back: the
// builder's values, and payloads that are joined from fixed tags and a value.
#pragma once

#include <string>

namespace BrennUtils {

// Markup only: the value becomes character data, so markup in it cannot end or
// add elements.
inline std::string EscapeXMLText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// Character data that a receiver could not parse back (C0 controls other than
// tab, LF and CR, the non-characters U+FFFE and U+FFFF, bytes that are not
// UTF-8) written as U+FFFD. Returns false, out untouched, when the text needs
// no change.
bool ReplaceUnparsableXMLText(const std::string& text, std::string& out);

// A value from outside as character data of a joined payload: escaped, and
// what XML cannot carry replaced as the builder replaces it, with one level-40
// line naming the payload. Ordinary values come out byte for byte.
std::string EscapeOutsideXMLText(const std::string& text, const char* payload);

} // namespace BrennUtils
