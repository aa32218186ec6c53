/*
 * Measures text in two ways: the single-line size comes straight from measureText, while the
 * wrapped height is read from the used rectangle of a full layout.
 */
#include "kit/KORUtils.h"

#include "platform/AttributedString.h"
#include "platform/TextLayout.h"

using namespace k3platform;

Size KORUtils::sizeRequiredForTextGivenString(const std::string& text, const Font& font) {
    const TextSize s = measureText(text, font);
    return {s.width, s.height};
}

double KORUtils::heightForStringDrawing(const std::string& text, const Font& font, double width) {
    TextAttributes a;
    a.font = font;
    const TextLayout layout(AttributedString(text, a), {width, TextLayout::kUnbounded}, 10.0, font);
    return layout.usedRect().size.height;
}
