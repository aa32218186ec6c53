// Fonts and their fixed metrics. Text is measured the same way on every
// machine, whatever fonts it has installed:
//   - every character (UTF-8 code point) other than a line break advances
//     0.5 × the point size; a line break advances nothing and ends the line;
//   - a line is 1.2 × the point size high (ascent 0.9 and descent 0.3 of the size).
// Which font names exist is a catalogue: a few built-in system faces, the
// families of the fonts registered for the process (fontconfig application
// fonts, which is where the bundle's fonts go) and names that tests add.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace k3platform {

struct Font {
    std::string name;
    double pointSize = 12.0;

    static constexpr const char* kSystemFontName = ".SystemFont";
    static constexpr double kAdvancePerEm = 0.5;
    static constexpr double kLineHeightPerEm = 1.2;

    // The font of that name at that size, when the catalogue has it.
    static std::optional<Font> named(const std::string& name, double size);
    static Font systemFont(double size) { return Font{kSystemFontName, size}; }
    static Font boldSystemFont(double size) { return Font{".SystemFont-Bold", size}; }

    double advance() const { return pointSize * kAdvancePerEm; }
    double lineHeight() const { return pointSize * kLineHeightPerEm; }
    double ascender() const { return pointSize * 0.9; }
    double descender() const { return pointSize * 0.3; }

    bool operator==(const Font&) const = default;
    std::string toString() const;  // "Helvetica 12"
};

// Width of a one-line text (line breaks end lines; the widest line counts) and
// the height of its lines, in that font.
struct TextSize {
    double width = 0;
    double height = 0;
};
TextSize measureText(const std::string& utf8, const Font& font);
// Characters in the text: UTF-8 code points, and each byte that starts none.
size_t codePointCount(const std::string& utf8);

class FontCatalog {
public:
    static bool has(const std::string& name);
    static void add(const std::string& name);
    static void remove(const std::string& name);
    // The names that tests added go; the built-in ones and registered fonts stay.
    static void reset();
    static std::vector<std::string> builtIn();
};

} // namespace k3platform
