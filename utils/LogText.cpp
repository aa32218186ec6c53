/*
 * Makes a copy of a text for the log, returning plain printable ASCII unchanged after one scan and
 * otherwise walking it sequence by sequence to escape what the header lists.
 */
#include "utils/LogText.h"

#include "utils/StringUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {
bool isC0(unsigned char c) { return c < 0x20 || c == 0x7f; }
} // namespace

std::string logSafe(std::string_view text) {
    // Printable ASCII needs no look at its sequences.
    const bool clean = std::none_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return isC0(b) || b >= 0x80;
    });
    if (clean) return std::string(text);
    const std::string source(text);
    std::string out;
    out.reserve(source.size() + 16);
    char escape[8];
    uint32_t cp = 0;
    for (size_t i = 0; i < source.size();) {
        const auto c = static_cast<unsigned char>(source[i]);
        const size_t length = StringUtils::UTF8SequenceAt(source, i, cp);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (length == 0 || isC0(c)) {
            // Tested before cp, which is meaningful only after a sequence was decoded.
            std::snprintf(escape, sizeof(escape), "\\x%02x", c);
            out += escape;
        } else if (cp >= 0x80 && cp <= 0x9f) {
            std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(cp));
            out += escape;
        } else {
            out.append(source, i, length);
        }
        // After a malformed sequence only one byte is passed over, so the next byte gets its own
        // chance to start a valid one.
        i += length != 0 ? length : 1;
    }
    return out;
}
