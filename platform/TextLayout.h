// Lays out attributed text in a text container with the fixed metrics of
// Font.h. Lines are filled greedily and break after the last blank that fits
// (a word longer than the line breaks between characters); a line break ends
// a line. Coordinates are those of the container, flipped: y grows downward
// from the top, each line starting at the line fragment padding (shifted for
// centred and right-aligned paragraphs). Ranges count bytes of the UTF-8 text.
#pragma once

#include "platform/AttributedString.h"
#include "platform/Geometry.h"

#include <limits>
#include <vector>

namespace k3platform {

struct LineFragment {
    Range range;  // the bytes laid out on the line (a closing line break included)
    Rect usedRect;
};

class TextLayout {
public:
    static constexpr double kUnbounded = 3.4028234663852886e38;  // the largest single-precision value
    static constexpr double kDefaultLineFragmentPadding = 5.0;

    // Text without a font of its own is laid out in defaultFont.
    TextLayout(const AttributedString& text, Size containerSize,
               double lineFragmentPadding = kDefaultLineFragmentPadding,
               Font defaultFont = Font{"Helvetica", 12});

    const std::vector<LineFragment>& lines() const { return m_lines; }
    // The union of the lines' used rectangles (zero for empty text).
    Rect usedRect() const { return m_used; }
    // One rectangle per line that holds part of the range.
    std::vector<Rect> rectsForRange(Range range) const;
    // The byte index of the character under the point, or kNotFound when no character is there.
    size_t characterIndexAtPoint(Point p) const;

private:
    struct Glyph {
        size_t start;
        size_t length;
        double advance;
        double lineHeight;
        double lineSpacing;
        bool blank;
        bool newline;
        TextAlignment alignment;
    };
    double glyphX(size_t lineIndex, size_t glyphIndex) const;

    std::vector<Glyph> m_glyphs;
    std::vector<LineFragment> m_lines;
    std::vector<std::pair<size_t, size_t>> m_lineGlyphs;  // [first, end) glyph of each line
    Rect m_used;
};

} // namespace k3platform
