// A text view: its text storage laid out in a text container as wide and high
// as the view (unless set), with the platform's default line fragment padding.
#pragma once

#include "platform/AttributedString.h"
#include "platform/TextLayout.h"
#include "platform/View.h"

#include <optional>

namespace k3platform {

class TextView : public View {
public:
    explicit TextView(Rect frame = {}, std::string className = "NSTextView") : View(frame, std::move(className)) {}

    const AttributedString& textStorage() const { touch(); return m_text; }
    void setTextStorage(AttributedString text) { touch(); m_text = std::move(text); }
    Size containerSize() const { touch(); return m_container ? *m_container : frame().size; }
    void setContainerSize(Size s) { touch(); m_container = s; }
    double lineFragmentPadding() const { touch(); return m_padding; }
    void setLineFragmentPadding(double p) { touch(); m_padding = p; }
    Range selectedRange() const { touch(); return m_selected; }
    void setSelectedRange(Range r) { touch(); m_selected = r; }
    bool isEditable() const { touch(); return m_editable; }
    void setEditable(bool on) { touch(); m_editable = on; }

    TextLayout layout() const { touch(); return TextLayout(m_text, containerSize(), m_padding); }

    void drawRect(GraphicsContext& ctx, const Rect& dirty) override;

private:
    AttributedString m_text;
    std::optional<Size> m_container;
    double m_padding = TextLayout::kDefaultLineFragmentPadding;
    Range m_selected;
    bool m_editable = true;
};

} // namespace k3platform
