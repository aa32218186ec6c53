// Rows of the error-list window: their text, fonts, colours and link range.
#include "dialogs/K3UnifiedErrorData.h"
#include "support/LocaleVariables.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace k3platform;

namespace {

AlertWithListData::MessageDetails row() {
    AlertWithListData::MessageDetails r;
    r.heading = "a.dat";
    r.subHeading = "Locked";
    r.linkText = "Unlock";
    return r;
}

// The offsets used below follow from the joined text: "a.dat" and its newline fill 0 to 5,
// "Locked" 6 to 11, the blank is 12 and "Unlock" runs from 13 to 18.
TEST(UnifiedErrorData, JoinsTheRowWithFontsColoursAndTheLinkRange) {
    testsupport::ScopedLocaleVariables locale;
    ::setenv("LANGUAGE", "en_US", 1);
    // The row has to outlive data, which keeps a pointer to it and not a copy.
    const auto r = row();
    K3UnifiedErrorData data(&r);
    const AttributedString& text = data.attributedString();
    EXPECT_EQ(text.string(), "a.dat\nLocked Unlock");
    EXPECT_EQ(data.stringValue(), "a.dat\n");
    EXPECT_EQ(data.unifiedErrorMessage, &r);
    EXPECT_EQ(text.attributesAt(0).font, Font::systemFont(13));
    EXPECT_EQ(text.attributesAt(6).font, Font::systemFont(11));
    // The subheading sets a font but no colour; only the link is coloured at this stage.
    EXPECT_EQ(text.attributesAt(6).foregroundColor, std::nullopt);
    EXPECT_EQ(text.attributesAt(13).foregroundColor, Color::blueColor());
    EXPECT_EQ(text.attributesAt(0).paragraphStyle->lineSpacing, 3.0);
    // The link range starts at the blank before the link text.
    EXPECT_EQ(data.linkRange(), (Range{12, 7}));
    EXPECT_DOUBLE_EQ(data.requiredHeightForWidth(100), -1.0);

    // Highlighting changes the colours: white for the heading, light grey for the link, or black
    // for the link once the row is clicked.
    const AttributedString selected = data.attributedStringWhenHighlighted(true);
    EXPECT_EQ(selected.attributesAt(0).foregroundColor, Color::whiteColor());
    EXPECT_EQ(selected.attributesAt(13).foregroundColor, Color::lightGrayColor());
    data.isClickedState = true;
    EXPECT_EQ(data.attributedStringWhenHighlighted(true).attributesAt(13).foregroundColor, Color::blackColor());
    // The clicked state is still set here, yet without highlighting the text equals the ordinary
    // one, so the click matters only in a highlighted row.
    EXPECT_EQ(data.attributedStringWhenHighlighted(false), text);
}

// Under ja_JP no run names a font, but the link keeps its blue at the same offset 13.
TEST(UnifiedErrorData, JapaneseRowsCarryNoExplicitFonts) {
    testsupport::ScopedLocaleVariables locale;
    ::setenv("LANGUAGE", "ja_JP", 1);
    const auto r = row();
    K3UnifiedErrorData data(&r);
    for (const auto& run : data.attributedString().runs()) EXPECT_EQ(run.attributes.font, std::nullopt);
    EXPECT_EQ(data.attributedString().attributesAt(13).foregroundColor, Color::blueColor());
}

} // namespace
