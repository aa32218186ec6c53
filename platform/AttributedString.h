// Text with attributes over ranges (font, colours, link, underline, paragraph
// style). Ranges count bytes of the UTF-8 text; attributes are kept per byte,
// so any range can be changed without splitting runs by hand.
#pragma once

#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace k3platform {

enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    double lineSpacing = 0;
    bool operator==(const ParagraphStyle&) const = default;
};

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<std::string> link;  // the URL text of a link
    int underlineStyle = 0;           // 0 none, 1 single
    std::optional<Color> underlineColor;
    std::optional<ParagraphStyle> paragraphStyle;
    bool operator==(const TextAttributes&) const = default;
};

class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return m_text; }
    size_t length() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    Range fullRange() const { return {0, m_text.size()}; }

    // Attributes of the byte at index (empty attributes outside the text).
    TextAttributes attributesAt(size_t index) const;
    // Same attributes over a range: the runs, in order.
    struct Run {
        Range range;
        TextAttributes attributes;
    };
    std::vector<Run> runs() const;

    // Each setter clips the range to the text.
    void setFont(Range r, std::optional<Font> font);
    void setForegroundColor(Range r, std::optional<Color> color);
    void setLink(Range r, std::optional<std::string> url);
    void setUnderline(Range r, int style, std::optional<Color> color);
    void setParagraphStyle(Range r, std::optional<ParagraphStyle> style);
    void setAttributes(Range r, const TextAttributes& attributes);

    void append(const AttributedString& other);
    void append(const std::string& text, const TextAttributes& attributes = {});

    // First occurrence of the text, or {kNotFound, 0}.
    Range find(const std::string& text) const;

    // Editing brackets; kept as a depth so that unbalanced use shows in tests.
    void beginEditing() { ++m_editing; }
    void endEditing() {
        if (m_editing > 0) --m_editing;
    }
    int editingDepth() const { return m_editing; }

    bool operator==(const AttributedString& o) const { return m_text == o.m_text && m_attrs == o.m_attrs; }

    // One line per run: "[0,5) font=Helvetica 12 color=... link=... underline=1".
    std::string describe() const;

private:
    template <class F>
    void apply(Range r, F&& f);

    std::string m_text;
    std::vector<TextAttributes> m_attrs;
    int m_editing = 0;
};

} // namespace k3platform
