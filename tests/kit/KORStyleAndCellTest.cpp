/*
 * Checks how a KORStyle's settings turn into what a KORStyledButtonCell draws. The style tests
 * cover the defaults and the font and gradient, which are built once and kept until they are
 * cleared or reset. The cell tests change the style through the cell, draw into a recording
 * GraphicsContext and compare the recorded operations with the expected geometry, colours, shadows
 * and order. Drawing happens either by calling the cell directly with the context made current, or
 * through the button's own display.
 */
#include "kit/KORStyle.h"
#include "kit/KORStyledButtonCell.h"
#include "platform/Controls.h"
#include "platform/Font.h"
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <memory>

using namespace k3platform;

namespace {
// Takes a level from 0 to 255 and puts it in the three channels of an opaque device colour:
// grey(247) is 247/255, about 0.969, in red, green and blue.
Color grey(float v) { return Color::device(v / 255.0f, v / 255.0f, v / 255.0f, 1.0f); }

// The button and the fixture share one cell, so a change made through cell->korStyle() is what the
// button draws with next. The context gathers operations over successive calls, and googletest
// makes a new fixture, and so an empty context, for every test.
struct CellFixture : ::testing::Test {
    std::shared_ptr<Button> button = std::make_shared<Button>(makeRect(0, 0, 100, 30), "Sync");
    std::shared_ptr<KORStyledButtonCell> cell = std::make_shared<KORStyledButtonCell>();
    GraphicsContext ctx;
    void SetUp() override { button->setCell(cell); }
    // The catalogue is static, so a face left in it would change the default font of styles made
    // in later tests.
    void TearDown() override { FontCatalog::reset(); }
    std::vector<DrawOp> drawBezel() {
        ScopedCurrentContext current(ctx);
        // The frame passed here is unlike the button's bounds on purpose: a cell that drew into it
        // would record a rectangle at 50, 50 instead of one inside 0, 0, 100, 30.
        cell->drawBezelWithFrame(makeRect(50, 50, 1, 1), button.get());
        return ctx.ops();
    }
    DrawOp drawTitle() {
        ScopedCurrentContext current(ctx);
        cell->drawTitle(AttributedString("Sync"), makeRect(50, 50, 1, 1), button.get());
        // A depth of zero means every graphics state saved while drawing the title was restored,
        // so its shadow cannot leak into later drawing.
        EXPECT_EQ(ctx.saveDepth(), 0);
        // Only the last operation is returned, so a test may call this in a loop although the
        // context still holds the earlier titles.
        return ctx.ops().back();
    }
};
} // namespace

TEST(KORStyle, DefaultsAndDerivedValues) {
    FontCatalog::reset();
    KORStyle style;
    ASSERT_TRUE(style.gradient().has_value());
    EXPECT_EQ(style.gradient()->startColor, grey(247));
    EXPECT_EQ(style.gradient()->endColor, grey(218));
    EXPECT_EQ(style.borderColor, grey(177));
    EXPECT_TRUE(style.hasGradientBackground);
    EXPECT_TRUE(style.hasBorder);
    EXPECT_FALSE(style.hasRoundBorder) << "round border off although both radii are 5";
    EXPECT_EQ(style.borderXRadius, 5.0f);
    EXPECT_EQ(style.color, Color::blackColor());
    EXPECT_FALSE(style.alternateColor.has_value());
    EXPECT_EQ(style.font(), Font::systemFont(14)) << "the face is not installed: the system font";

    // The face has to be in the catalogue before the style is constructed, because the style
    // already has its font by then; adding it later would leave the system font in place.
    FontCatalog::add("Orbel Clean");
    KORStyle withFace;
    EXPECT_EQ(withFace.font(), (Font{"Orbel Clean", 14}));
    FontCatalog::reset();
}

// Font and gradient are kept values, not views of the fields. Changing fontHeight from 14 to 20
// therefore leaves font() at 14 points, and only after the kept font is cleared does the getter
// build one of 20 points.
TEST(KORStyle, SettersRebuildNothingButClearedValuesAreMadeOnDemand) {
    KORStyle style;
    style.fontHeight = 20;
    style.gradientStartColor = Color::whiteColor();
    EXPECT_EQ(style.font()->pointSize, 14) << "until resetFont";
    EXPECT_EQ(style.gradient()->startColor, grey(247));
    style.setFont(std::nullopt);
    style.setGradient(std::nullopt);
    EXPECT_EQ(style.font()->pointSize, 20);
    EXPECT_EQ(style.gradient()->startColor, Color::whiteColor());
    // A gradient needs both end colours. With one missing, resetGradient leaves no gradient and
    // also switches hasGradientBackground off, so the getter has nothing to build on demand.
    style.gradientEndColor.reset();
    style.resetGradient();
    EXPECT_FALSE(style.hasGradientBackground);
    EXPECT_FALSE(style.gradient().has_value());
    style.fontFace.reset();
    // Clearing the face alone would not show: the 20 point font made above is still kept and has
    // to be dropped first.
    style.setFont(std::nullopt);
    EXPECT_FALSE(style.font().has_value()) << "no face: the getter makes none";
}

TEST_F(CellFixture, DefaultStyleDrawsAFramedRectangleWithAVerticalGreyGradient) {
    const auto ops = drawBezel();
    ASSERT_EQ(ops.size(), 3u) << ctx.describe();
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::FrameRect);
    EXPECT_EQ(ops[0].rect, makeRect(0, 0, 100, 30)) << "the control's bounds, not the frame given";
    EXPECT_EQ(ops[0].lineWidth, 1.0);
    EXPECT_EQ(ops[0].state.strokeColor, grey(177));
    EXPECT_FALSE(ops[0].state.shadow.has_value());
    EXPECT_EQ(ops[1].kind, DrawOp::Kind::LinearGradient);
    EXPECT_EQ(ops[1].path, BezierPath::withRect(makeRect(0, 0, 100, 30)));
    EXPECT_EQ(ops[1].gradient.startColor, grey(247));
    EXPECT_EQ(ops[1].gradient.endColor, grey(218));
    EXPECT_EQ(ops[1].angle, 90.0);
    EXPECT_EQ(ops[2].kind, DrawOp::Kind::FrameRect) << "the border again, over the gradient";
}

TEST_F(CellFixture, RoundBorderWithShadowDrawsInsetAndShadowsOnlyTheFirstBorder) {
    auto& style = *cell->korStyle();
    style.hasRoundBorder = true;
    style.hasShadow = true;
    style.borderWidth = 2.0;
    style.borderXRadius = 4;
    style.borderYRadius = 6;
    style.gradientIsRadial = true;
    cell->setHighlighted(true);
    const auto ops = drawBezel();
    ASSERT_EQ(ops.size(), 3u) << ctx.describe();
    // The content is inset by 2 on each side: 100 - 2 × 2 = 96 wide and 30 - 2 × 2 = 26 high. The
    // inset does not follow the border width, since the next test gets the same rectangle with the
    // default width of 1.
    const BezierPath path = BezierPath::withRoundedRect(makeRect(2, 2, 96, 26), 4, 6);
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::StrokePath);
    EXPECT_EQ(ops[0].path.rect, path.rect);
    EXPECT_EQ(ops[0].lineWidth, 2.0);
    ASSERT_TRUE(ops[0].state.shadow.has_value());
    EXPECT_EQ(*ops[0].state.shadow, (Shadow{{0, 0}, 2.0, Color::blackColor()}));
    EXPECT_TRUE(style.shadow.has_value()) << "the shadow is kept in the style";
    EXPECT_EQ(ops[1].kind, DrawOp::Kind::RadialGradient);
    EXPECT_EQ(ops[1].relativeCenter, (Point{0, 0}));
    // The shadow is gone by the time the border is stroked again over the gradient; otherwise it
    // would darken the gradient's edge.
    EXPECT_FALSE(ops[2].state.shadow.has_value());
    // The highlighted cell draws at an alpha of 0.9, and this holds for both borders as well as
    // the gradient between them.
    for (const auto& op : ops) EXPECT_FLOAT_EQ(static_cast<float>(op.state.alpha), 0.9f) << op.toString();
    EXPECT_EQ(ctx.saveDepth(), 0);
}

TEST_F(CellFixture, OnlyBorderAndShadowTogetherInsetTheContent) {
    struct Case {
        bool border, shadow;
        Rect bounds;
    } cases[] = {{true, true, makeRect(2, 2, 96, 26)},
                 {true, false, makeRect(0, 0, 100, 30)},
                 {false, true, makeRect(0, 0, 100, 30)}};
    // Both flags are set on every pass, so no case depends on the one before it.
    for (const auto& c : cases) {
        cell->korStyle()->hasBorder = c.border;
        cell->korStyle()->hasShadow = c.shadow;
        EXPECT_EQ(cell->boundsForContent(), c.bounds) << c.border << c.shadow;
    }
    KORStyledButtonCell loose;
    EXPECT_EQ(loose.boundsForContent(), Rect{}) << "no control view";
}

// A highlighted cell without an alternate colour gets no foreground colour at all; it does not
// fall back to the style's white. An alternate colour is ignored while the cell is not
// highlighted.
TEST_F(CellFixture, TitleColourFollowsHighlightAndAlternateColour) {
    struct Case {
        bool highlighted;
        std::optional<Color> alternate;
        std::optional<Color> expected;
    } cases[] = {{false, std::nullopt, Color::whiteColor()},
                 {true, std::nullopt, std::nullopt},
                 {true, Color::orangeColor(), Color::orangeColor()},
                 {false, Color::orangeColor(), Color::whiteColor()}};
    cell->korStyle()->color = Color::whiteColor();
    for (const auto& c : cases) {
        cell->setHighlighted(c.highlighted);
        cell->korStyle()->alternateColor = c.alternate;
        const AttributedString s = cell->attrStringForString("Sync");
        EXPECT_EQ(s.attributesAt(0).foregroundColor, c.expected) << c.highlighted;
        // Index 3 is the last character of "Sync", so the font must reach the end of the string
        // and not only its start.
        EXPECT_EQ(s.attributesAt(3).font, cell->korStyle()->font());
    }
}

// Each shadow component is 1 minus the title's: 0.2 becomes 0.8, while 0.5 stays 0.5. White gets a
// black shadow at {-1, 1} and black a white one at {1, -1}; the title with a red of 0.5 falls on
// the same side as black. The title colours are device colours, the shadows generic ones.
TEST_F(CellFixture, TitleShadowIsTheInverseColourOffsetAwayFromTheLight) {
    struct Case {
        Color title;
        Size offset;
        Color shadow;
    } cases[] = {
        {Color::device(1, 1, 1), {-1, 1}, Color::generic(0, 0, 0)},
        {Color::device(0, 0, 0), {1, -1}, Color::generic(1, 1, 1)},
        {Color::device(0.5f, 0.2f, 0.2f), {1, -1}, Color::generic(0.5f, 0.8f, 0.8f)},
    };
    for (const auto& c : cases) {
        cell->korStyle()->color = c.title;
        const DrawOp op = drawTitle();
        ASSERT_EQ(op.kind, DrawOp::Kind::Text);
        ASSERT_TRUE(op.state.shadow.has_value());
        EXPECT_EQ(op.state.shadow->offset, c.offset) << c.title.toString();
        EXPECT_EQ(op.state.shadow->color, c.shadow);
        EXPECT_EQ(op.state.shadow->blurRadius, 0);
        EXPECT_EQ(op.rect, cell->titleRectForBounds(cell->boundsForContent())) << "not the frame given";
        // The string handed in carries no attributes, so the colour found here was put on by the
        // cell while drawing.
        EXPECT_EQ(op.text.attributesAt(0).foregroundColor, c.title);
    }
}

TEST_F(CellFixture, ReportsFourPointsMoreThanThePlainCell) {
    ButtonCell plain("Sync");
    // Both cells need the same title, or the difference would include the width of the text as
    // well as the 4 points.
    cell->setTitle("Sync");
    const Size a = plain.cellSizeForBounds(makeRect(0, 0, 10, 10));
    const Size b = cell->cellSizeForBounds(makeRect(0, 0, 10, 10));
    EXPECT_EQ(b.width, a.width + 4);
    EXPECT_EQ(b.height, a.height + 4);
}

// Runs the whole path from the button: operations 0 to 2 are border, gradient and border, and 3 is
// the title. The cell was made without a title, so the "Sync" drawn comes from the button.
TEST_F(CellFixture, ButtonDisplayDrawsBezelThenStyledTitle) {
    button->display(ctx);
    ASSERT_EQ(ctx.ops().size(), 4u) << ctx.describe();
    EXPECT_EQ(ctx.ops()[3].kind, DrawOp::Kind::Text);
    EXPECT_EQ(ctx.ops()[3].text.string(), "Sync");
    EXPECT_EQ(ctx.ops()[3].text.attributesAt(0).font, cell->korStyle()->font());
}
