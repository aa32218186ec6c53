/*
 * Decodes and measures one UTF-8 character at a byte position. The decoder is strict and answers 0
 * for malformed input, which the length function turns into 1, so a loop stepping through damaged
 * text still moves forward.
 */
#include "platform/Utf8.h"

namespace k3platform {

size_t utf8SequenceAt(std::string_view text, size_t pos, uint32_t& codePoint) {
    if (pos >= text.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const size_t left = text.size() - pos;
    const unsigned char c = *p;
    size_t extra;
    uint32_t cp;
    if (c < 0x80) {
        codePoint = c;
        // Bytes 0x80 to 0xC1 and those above 0xF4 can't begin a valid sequence and end in the last
        // branch.
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // The lead byte counts towards left, so a three-byte form (extra = 2) needs left to be at
    // least 3.
    if (left <= extra) return 0;
    for (size_t i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points above U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    // Written only on success, so a result of 0 leaves the caller's value unchanged.
    codePoint = cp;
    return extra + 1;
}

size_t utf8CharacterLength(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    uint32_t codePoint = 0;
    const size_t length = utf8SequenceAt(text, pos, codePoint);
    return length ? length : 1;
}

} // namespace k3platform
