/*
 * Turns attributed UTF-8 text into glyphs and the glyphs into lines, all in the constructor; the
 * queries afterwards only read the result. Each glyph is one character with its byte position, and
 * m_lineGlyphs runs parallel to m_lines, so a line index fits both. Line rectangles already hold
 * the alignment offset, and glyph positions are found by adding up advances from a line's left
 * edge.
 */
#include "platform/TextLayout.h"

#include "platform/Utf8.h"

#include <algorithm>

namespace k3platform {

TextLayout::TextLayout(const AttributedString& text, Size containerSize, double padding, Font defaultFont) {
    const std::string& s = text.string();
    for (size_t i = 0; i < s.size();) {
        const size_t len = utf8CharacterLength(s, i);
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const TextAttributes a = text.attributesAt(i);
        const Font font = a.font ? *a.font : defaultFont;
        const bool newline = c == '\n';
        // A newline has no width but keeps its font's line height, so an empty line still takes up
        // vertical space.
        Glyph g{i, len, newline ? 0.0 : font.advance(), font.lineHeight(),
                a.paragraphStyle ? a.paragraphStyle->lineSpacing : 0.0, c == ' ' || c == '\t', newline,
                a.paragraphStyle ? a.paragraphStyle->alignment : TextAlignment::Natural};
        m_glyphs.push_back(g);
        i += len;
    }

    // Padding comes off both sides. If nothing is left, the width is 0 and lines are broken after
    // each character that has a width.
    const double available = std::max(0.0, containerSize.width - 2 * padding);
    double y = 0;
    size_t i = 0;
    const size_t n = m_glyphs.size();
    while (i < n) {
        const size_t first = i;
        double x = 0;
        size_t afterBlank = first;
        size_t j = first;
        while (j < n) {
            const Glyph& g = m_glyphs[j];
            if (g.newline) {
                ++j;
                break;
            }
            // The test j > first lets a line take its first glyph even when that is too wide, so
            // each pass uses up a glyph and the outer loop ends. With glyphs 10 wide and 45
            // available, "ab cd" overflows at "d" (50); afterBlank is 3, so the line keeps "ab "
            // and "cd" starts the next one.
            if (x + g.advance > available && j > first) {
                if (afterBlank > first) j = afterBlank;
                break;
            }
            x += g.advance;
            ++j;
            if (g.blank) afterBlank = j;
        }
        double width = 0, height = 0, spacing = 0;
        for (size_t k = first; k < j; ++k) {
            width += m_glyphs[k].advance;
            height = std::max(height, m_glyphs[k].lineHeight);
            spacing = std::max(spacing, m_glyphs[k].lineSpacing);
        }
        double offset = padding;
        // The first glyph decides the alignment of the whole line. The width includes trailing
        // blanks: "ab " at 30 wide in 45 is shifted by 7.5 when centred and by 15 when
        // right-aligned.
        const TextAlignment align = m_glyphs[first].alignment;
        if (align == TextAlignment::Center) offset += std::max(0.0, (available - width) / 2);
        if (align == TextAlignment::Right) offset += std::max(0.0, available - width);
        const size_t startByte = m_glyphs[first].start;
        const size_t endByte = m_glyphs[j - 1].start + m_glyphs[j - 1].length;
        m_lines.push_back({{startByte, endByte - startByte}, makeRect(offset, y, width, height + spacing)});
        m_lineGlyphs.emplace_back(first, j);
        y += height + spacing;
        i = j;
    }
    for (const auto& line : m_lines) {
        if (m_used.size.height == 0 && m_used.size.width == 0) {
            m_used = line.usedRect;
            continue;
        }
        // Lines are stacked downward, so the top stays that of the first line and the bottom comes
        // from the latest; only the sides need a minimum and maximum.
        const double minX = std::min(m_used.minX(), line.usedRect.minX());
        const double maxX = std::max(m_used.maxX(), line.usedRect.maxX());
        m_used = makeRect(minX, m_used.minY(), maxX - minX, line.usedRect.maxY() - m_used.minY());
    }
}

double TextLayout::glyphX(size_t lineIndex, size_t glyphIndex) const {
    double x = m_lines[lineIndex].usedRect.minX();
    // The line's end index is allowed as glyphIndex and gives the right edge of its last glyph.
    for (size_t k = m_lineGlyphs[lineIndex].first; k < glyphIndex; ++k) x += m_glyphs[k].advance;
    return x;
}

std::vector<Rect> TextLayout::rectsForRange(Range range) const {
    std::vector<Rect> out;
    if (range.length == 0) return out;
    for (size_t l = 0; l < m_lines.size(); ++l) {
        const auto [first, end] = m_lineGlyphs[l];
        // Starts as an empty span, so from >= to below means that no glyph of this line was hit.
        // Newlines are skipped, and a range covering only a line break gives no rectangle.
        size_t from = end, to = first;
        for (size_t k = first; k < end; ++k) {
            const Glyph& g = m_glyphs[k];
            if (g.newline) continue;
            if (g.start < range.end() && g.start + g.length > range.location) {
                from = std::min(from, k);
                to = std::max(to, k + 1);
            }
        }
        if (from >= to) continue;
        const double x = glyphX(l, from);
        const double x2 = glyphX(l, to);
        const Rect& line = m_lines[l].usedRect;
        out.push_back(makeRect(x, line.minY(), x2 - x, line.size.height));
    }
    return out;
}

size_t TextLayout::characterIndexAtPoint(Point p) const {
    for (size_t l = 0; l < m_lines.size(); ++l) {
        const Rect& line = m_lines[l].usedRect;
        if (p.y < line.minY() || p.y >= line.maxY()) continue;
        double x = line.minX();
        for (size_t k = m_lineGlyphs[l].first; k < m_lineGlyphs[l].second; ++k) {
            const Glyph& g = m_glyphs[k];
            // The right edge belongs to the next glyph, so a newline, having no width, is never
            // hit. Points in the padding or beyond the line's end fall through to kNotFound.
            if (p.x >= x && p.x < x + g.advance) return g.start;
            x += g.advance;
        }
        return kNotFound;
    }
    return kNotFound;
}

} // namespace k3platform
