/*
 * Pins down text measurement, attributed runs, line layout and recorded drawing with exact
 * numbers. A character is half the point size wide and a line is 1.2 times the point size high, so
 * a 10-point font gives 5 by 12 and the expected rectangles can be worked out by hand. Layout and
 * cells follow the same measure, so a change to it moves the figures of their tests too.
 */
#include "platform/AttributedString.h"
#include "platform/Controls.h"
#include "platform/Font.h"
#include "platform/Graphics.h"
#include "platform/TextLayout.h"

#include <gtest/gtest.h>

using namespace k3platform;

TEST(TextMetrics, AreFixedPerCodePointAndLine) {
    const Font f{"Helvetica", 10};
    struct Case {
        const char* text;
        double width, height;
    } cases[] = {
        {"", 0, 12}, {"abcd", 20, 12}, {"ab\nabcdef", 30, 24}, {"\xc3\xa9t\xc3\xa9", 15, 12},  // "été": 3 code points
    };
    // The widest line sets the width: "ab" above "abcdef" gives 6 * 5 = 30, and two lines give a
    // height of 24. Empty text still has the height of one line.
    for (const auto& c : cases) {
        const TextSize s = measureText(c.text, f);
        EXPECT_DOUBLE_EQ(s.width, c.width) << c.text;
        EXPECT_DOUBLE_EQ(s.height, c.height) << c.text;
    }
}

// Measuring, counting and laying out read the text the same way: a well-formed
// sequence is one character, and so is each byte that is not part of one.
TEST(TextMetrics, MeasureCountAndLayoutAgreeOnCharacters) {
    const Font f{"Helvetica", 10};  // 5 points a character
    TextAttributes a;
    a.font = f;
    // Some literals are written in two pieces because a hex escape takes in all hex digits that
    // follow: unsplit, the b and c after E2 would become part of the escape.
    struct Case {
        std::string text;
        size_t characters;
    } cases[] = {
        {"\xc3\xa9t\xc3\xa9", 3},
        {"\xF0\x9F\x98\x80", 1},
        {"a\xE2" "bc", 4},       // a lead byte whose sequence never comes
        {"a\x80" "b", 3},        // a lone continuation byte
        {"\xED\xA0\x80", 3},     // a surrogate is no character
        {"\xC0\xAF", 2},         // nor an overlong form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(codePointCount(c.text), c.characters);
        EXPECT_DOUBLE_EQ(measureText(c.text, f).width, 5.0 * c.characters);
        // With no padding and 1000 points of width, the longest case, 4 characters or 20 points,
        // stays on one line.
        TextLayout layout(AttributedString(c.text, a), {1000, 1000}, 0);
        ASSERT_EQ(layout.lines().size(), 1u);
        EXPECT_DOUBLE_EQ(layout.lines()[0].usedRect.size.width, 5.0 * c.characters);
    }
}

TEST(FontCatalog, KnowsBuiltInAndAddedNamesOnly) {
    EXPECT_TRUE(Font::named("Helvetica", 12).has_value());
    EXPECT_FALSE(Font::named("No Such Face", 12).has_value());
    // The name is added to the catalog, not to one Font, so later lookups find it until reset
    // drops it.
    FontCatalog::add("Orbel Clean");
    ASSERT_TRUE(Font::named("Orbel Clean", 14).has_value());
    EXPECT_EQ(Font::named("Orbel Clean", 14)->pointSize, 14);
    FontCatalog::reset();
    EXPECT_FALSE(Font::named("Orbel Clean", 14).has_value());
    EXPECT_FALSE(Font::named("", 12).has_value());
}

TEST(AttributedText, AttributesApplyToRangesAndClipToTheText) {
    AttributedString s("Get Help now");
    const Range help = s.find("Help");
    // "Get " fills 0 to 3, "Help" 4 to 7 and " now" 8 to 11. The attributes set below split the
    // text at these borders, which gives the three runs.
    ASSERT_EQ(help, (Range{4, 4}));
    s.setLink(help, "https://example.com/help");
    s.setUnderline(help, 1, Color::orangeColor());
    s.setForegroundColor({8, 1000}, Color::grayColor());  // clipped at the end
    const auto runs = s.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].range, help);
    EXPECT_EQ(runs[1].attributes.link, "https://example.com/help");
    EXPECT_EQ(runs[2].range, (Range{8, 4}));
    EXPECT_EQ(runs[2].attributes.foregroundColor, Color::grayColor());
    EXPECT_EQ(s.find("nothing").location, kNotFound);
    s.setFont({100, 5}, Font::systemFont(3));  // outside: nothing changes
    EXPECT_EQ(s.runs().size(), 3u);
}

TEST(TextLayout, WrapsAfterBlanksAndGivesRectsPerLine) {
    // 10-point text: 5 points a character, 12 points a line; 40 points give 8 characters.
    TextAttributes a;
    a.font = Font{"Helvetica", 10};
    AttributedString s("hello world again", a);
    TextLayout layout(s, {40 + 2 * 5, TextLayout::kUnbounded});
    ASSERT_EQ(layout.lines().size(), 3u);
    // Eight characters would reach "hello wo", so the line goes back to the last blank, which
    // stays at its end.
    EXPECT_EQ(layout.lines()[0].range, (Range{0, 6}));  // "hello "
    EXPECT_EQ(layout.lines()[1].range, (Range{6, 6}));  // "world "
    // The 5 at the left is the default padding. The widest line has 6 characters with its trailing
    // blank, 30 points, and three lines make 36.
    EXPECT_EQ(layout.usedRect(), makeRect(5, 0, 30, 36));

    // "o wor" spans two lines: two rectangles.
    const auto rects = layout.rectsForRange({4, 5});
    ASSERT_EQ(rects.size(), 2u);
    // Character 4 starts at 5 + 4 * 5 = 25, and two characters of the range are on this line. The
    // other three begin the next line at x 5.
    EXPECT_EQ(rects[0], makeRect(25, 0, 10, 12));
    EXPECT_EQ(rects[1], makeRect(5, 12, 15, 12));

    // y 13 is in the second line, 12 to 24. x 11 less the padding is 6, inside the second
    // character, so the index is 6 + 1 = 7.
    EXPECT_EQ(layout.characterIndexAtPoint({5 + 5 * 1 + 1, 13}), 7u);  // 'o' of "world"
    EXPECT_EQ(layout.characterIndexAtPoint({100, 1}), kNotFound) << "right of the text";
    EXPECT_EQ(layout.characterIndexAtPoint({6, 500}), kNotFound) << "below the text";
}

TEST(TextLayout, LongWordsBreakBetweenCharactersAndAlignmentShiftsLines) {
    TextAttributes a;
    a.font = Font{"Helvetica", 10};
    TextLayout longWord(AttributedString("abcdefghij", a), {30, 1000}, 0);
    ASSERT_EQ(longWord.lines().size(), 2u);  // 6 characters fit in 30 points
    EXPECT_EQ(longWord.lines()[0].range, (Range{0, 6}));
    EXPECT_EQ(longWord.lines()[1].range, (Range{6, 4}));

    a.paragraphStyle = ParagraphStyle{TextAlignment::Center, 0};
    TextLayout centred(AttributedString("ab", a), {100, 1000}, 0);
    // The text is 10 points wide, so (100 - 10) / 2 = 45 points come before it.
    EXPECT_EQ(centred.lines()[0].usedRect, makeRect(45, 0, 10, 12));
}

TEST(TextFieldCell, SizeForBoundsWrapsInTheFieldWidth) {
    TextField field(makeRect(0, 0, 54, 20), "aaaa bbbb");
    field.setFont(Font{"Helvetica", 10});
    // Title rectangle 50 wide holds 10 characters: one line.
    EXPECT_EQ(field.cellSizeForBounds(field.bounds()), (Size{49, 12}));
    field.setFrameSize({30, 20});
    // A field 30 wide leaves 26 for the title, room for 5 characters, so "aaaa " and "bbbb" take a
    // line apiece.
    EXPECT_EQ(field.cellSizeForBounds(field.bounds()).height, 24);
}

TEST(GraphicsContext, RecordsOperationsWithTheStateTheyRanIn) {
    GraphicsContext ctx;
    ctx.setFillColor(Color::whiteColor());
    ctx.saveGState();
    ctx.setAlpha(0.9f);
    ctx.setShadow(Shadow{{0, 0}, 2.0, Color::blackColor()});
    ctx.fillPath(BezierPath::withRoundedRect(makeRect(0, 0, 10, 10), 5, 5));
    ctx.restoreGState();
    ctx.fillRect(makeRect(1, 1, 2, 2));
    // The one saved state has already been restored, so this call has no partner and is counted as
    // unbalanced.
    ctx.restoreGState();
    ASSERT_EQ(ctx.ops().size(), 2u);
    // Setters leave no operation of their own. An operation keeps the state it ran in, so the
    // later restore does not alter what fillPath recorded.
    EXPECT_FLOAT_EQ(static_cast<float>(ctx.ops()[0].state.alpha), 0.9f);
    EXPECT_TRUE(ctx.ops()[0].state.shadow.has_value());
    EXPECT_EQ(ctx.ops()[1].state.alpha, 1.0);
    EXPECT_FALSE(ctx.ops()[1].state.shadow.has_value());
    EXPECT_EQ(ctx.unbalancedRestores(), 1);
    EXPECT_EQ(ctx.ops()[0].toString().rfind("fillPath roundedRect{0, 0, 10, 10}r5x5", 0), 0u) << ctx.describe();
}

TEST(GraphicsContext, ButtonDrawsItsTitleThroughItsCell) {
    Button b(makeRect(0, 0, 80, 30), "OK");
    GraphicsContext ctx;
    b.display(ctx);
    ASSERT_EQ(ctx.ops().size(), 1u);
    EXPECT_EQ(ctx.ops()[0].kind, DrawOp::Kind::Text);
    EXPECT_EQ(ctx.ops()[0].text.string(), "OK");
    EXPECT_EQ(ctx.ops()[0].rect, makeRect(2, 2, 76, 26));
    // Two characters of 6.5 points plus 12 make 25 wide, and 15.6 plus 6 make 21.6 high. The
    // drawing rectangle above comes from the bounds instead, less 2 points on each side.
    EXPECT_EQ(b.cell()->cellSize(), (Size{2 * 6.5 + 12, 13 * 1.2 + 6}));
}
