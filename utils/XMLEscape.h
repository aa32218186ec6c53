// Escaping for payloads that are joined from fixed tags and a value: the value
// becomes character data, so markup in it cannot end or add elements.
#pragma once

#include <string>

namespace BrennUtils {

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

} // namespace BrennUtils
