/*
 * Joins a row's heading, sub-heading and link text into one styled text and finds each part again
 * by its byte offset. The offsets come from the lengths of the public strings, so those must not
 * change after construction.
 */
#include "dialogs/K3UnifiedErrorData.h"

#include "platform/Font.h"
#include "utils/LocalizationUtils.h"

using namespace k3platform;

K3UnifiedErrorData::K3UnifiedErrorData(const AlertWithListData::MessageDetails* row) : unifiedErrorMessage(row) {
    if (row) {
        heading = row->heading + "\n";
        subHeading = row->subHeading + " ";
        linkText = row->linkText;
    }
    m_text = AttributedString(heading + subHeading + linkText);
    std::string locale;
    BrennUtils::LocalizationUtils::GetOSLocale(locale);
    // Japanese text keeps the system's own font choice.
    if (locale != "ja_JP") {
        // Ranges are start and length: the heading "Hi" and its line break make {0, 3} in 13
        // points, and the rest is in 11.
        m_text.setFont({0, heading.size()}, Font::systemFont(13));
        m_text.setFont({heading.size(), m_text.length() - heading.size()}, Font::systemFont(11));
    }
    const size_t linkStart = heading.size() + subHeading.size();
    m_text.setForegroundColor({linkStart, m_text.length() - linkStart}, Color::blueColor());
    ParagraphStyle paragraph;
    paragraph.lineSpacing = 3.0;
    m_text.setParagraphStyle(m_text.fullRange(), paragraph);
}

AttributedString K3UnifiedErrorData::attributedStringWhenHighlighted(bool highlighted) const {
    if (!highlighted) return m_text;
    // The colours go onto a copy, so the stored text keeps those of an unselected row.
    AttributedString copy = m_text;
    const size_t linkStart = heading.size() + subHeading.size();
    copy.setForegroundColor({0, linkStart}, Color::whiteColor());
    copy.setForegroundColor({linkStart, copy.length() - linkStart},
                            isClickedState ? Color::blackColor() : Color::lightGrayColor());
    return copy;
}

TextLayout K3UnifiedErrorData::layoutInContainer(Size size, bool highlighted) const {
    return TextLayout(attributedStringWhenHighlighted(highlighted), size);
}

Range K3UnifiedErrorData::linkRange() const {
    // The added byte is the blank before the link. "A\n", "B " and "go" make 6 bytes; length 3
    // then gives start 3.
    const size_t length = linkText.size() + 1;
    return {m_text.length() >= length ? m_text.length() - length : 0, length};
}
