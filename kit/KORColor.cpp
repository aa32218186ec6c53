#include "kit/KORColor.h"

#include <cctype>
#include <cstdint>

using k3platform::Color;

namespace {
// Reads a hexadecimal number as the platform's scanner does: leading blanks are
// skipped, an optional "0x" prefix is taken, and digits are read up to the first
// character that is none; 0 when there is no digit.
uint32_t scanHex(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        i += 2;
    }
    uint64_t value = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}
} // namespace

Color KORColor::colorWithHexValue(const std::string& hex) {
    if (hex.size() <= 5) return Color::blackColor();
    std::string rest = hex[0] == '#' ? hex.substr(1) : hex;
    if (rest.size() != 6) return Color::blackColor();
    const uint32_t value = scanHex(rest);
    const double r = ((value >> 16) & 0xFF) / 255.0;
    const double g = ((value >> 8) & 0xFF) / 255.0;
    const double b = (value & 0xFF) / 255.0;
    return Color::srgb(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0f);
}
