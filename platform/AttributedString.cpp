/*
 * Keeps the text and one attribute record per byte in two parallel containers, which must stay the
 * same length. The range setters share one clipping loop that edits the records in place. Runs are
 * not stored: they are worked out on request by joining equal neighbours, and the dump is built
 * from them. Appending extends both containers together.
 */
#include "platform/AttributedString.h"

#include <algorithm>

namespace k3platform {

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : m_text(std::move(text)), m_attrs(m_text.size(), attributes) {}

TextAttributes AttributedString::attributesAt(size_t index) const {
    if (index >= m_attrs.size()) return {};
    return m_attrs[index];
}

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> out;
    for (size_t i = 0; i < m_attrs.size(); ++i) {
        // Only the last run can grow, so equal attributes with something different between them
        // stay separate: records A A B A give [0,2), [2,3) and [3,4).
        if (!out.empty() && out.back().attributes == m_attrs[i]) {
            ++out.back().range.length;
        } else {
            out.push_back({{i, 1}, m_attrs[i]});
        }
    }
    return out;
}

template <class F>
void AttributedString::apply(Range r, F&& f) {
    if (r.location >= m_attrs.size()) return;
    // The length is capped at the text size before the addition, so a huge length cannot wrap the
    // sum: with 10 bytes, location 4 and the largest size_t, end is min(10, 4 + 10) = 10.
    const size_t end = std::min(m_attrs.size(), r.location + std::min(r.length, m_attrs.size()));
    for (size_t i = r.location; i < end; ++i) f(m_attrs[i]);
}

void AttributedString::setFont(Range r, std::optional<Font> font) {
    apply(r, [&](TextAttributes& a) { a.font = font; });
}
void AttributedString::setForegroundColor(Range r, std::optional<Color> color) {
    apply(r, [&](TextAttributes& a) { a.foregroundColor = color; });
}
void AttributedString::setLink(Range r, std::optional<std::string> url) {
    apply(r, [&](TextAttributes& a) { a.link = url; });
}
// Style and colour are written as a pair, so passing no colour clears an earlier underline colour.
void AttributedString::setUnderline(Range r, int style, std::optional<Color> color) {
    apply(r, [&](TextAttributes& a) {
        a.underlineStyle = style;
        a.underlineColor = color;
    });
}
void AttributedString::setParagraphStyle(Range r, std::optional<ParagraphStyle> style) {
    apply(r, [&](TextAttributes& a) { a.paragraphStyle = style; });
}
// Replaces whole records: attributes left unset in the argument are cleared, not kept.
void AttributedString::setAttributes(Range r, const TextAttributes& attributes) {
    apply(r, [&](TextAttributes& a) { a = attributes; });
}

void AttributedString::append(const AttributedString& other) {
    m_text += other.m_text;
    m_attrs.insert(m_attrs.end(), other.m_attrs.begin(), other.m_attrs.end());
}

void AttributedString::append(const std::string& text, const TextAttributes& attributes) {
    append(AttributedString(text, attributes));
}

Range AttributedString::find(const std::string& text) const {
    // std::string::find reports an empty needle at position 0, which would look like a real match.
    if (text.empty()) return {kNotFound, 0};
    const size_t at = m_text.find(text);
    if (at == std::string::npos) return {kNotFound, 0};
    return {at, text.size()};
}

std::string AttributedString::describe() const {
    std::string out;
    for (const auto& run : runs()) {
        out += "[" + std::to_string(run.range.location) + "," + std::to_string(run.range.end()) + ")";
        const auto& a = run.attributes;
        if (a.font) out += " font=" + a.font->toString();
        if (a.foregroundColor) out += " color=" + a.foregroundColor->toString();
        if (a.link) out += " link=" + *a.link;
        if (a.underlineStyle) out += " underline=" + std::to_string(a.underlineStyle);
        if (a.underlineColor) out += " underlineColor=" + a.underlineColor->toString();
        if (a.paragraphStyle) out += " align=" + std::to_string(static_cast<int>(a.paragraphStyle->alignment));
        out += "\n";
    }
    return out;
}

} // namespace k3platform
