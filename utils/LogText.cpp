#include "utils/LogText.h"

#include <algorithm>
#include <cstdio>

namespace {
bool isC0(unsigned char c) { return c < 0x20 || c == 0x7f; }
// The second byte of a C1 control in UTF-8 ("\xc2" comes first).
bool isC1Tail(unsigned char c) { return c >= 0x80 && c <= 0x9f; }
} // namespace

std::string logSafe(std::string_view text) {
    const bool clean = std::none_of(text.begin(), text.end(), [](char c) {
        return isC0(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) == 0xc2;
    });
    if (clean) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        char escape[8];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (isC0(c)) {
            std::snprintf(escape, sizeof(escape), "\\x%02x", c);
            out += escape;
        } else if (c == 0xc2 && i + 1 < text.size() && isC1Tail(static_cast<unsigned char>(text[i + 1]))) {
            std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned char>(text[++i]));
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
