/*
 * Checks the small view, colour, text and application-mode helpers. The first tests call a helper
 * and compare its result, or the operations it records in a GraphicsContext, with exact values.
 * The application-mode tests run on a virtual clock: they start a mode change, move time forward,
 * let the main run loop do what has fallen due, and read the application's activity log to see
 * which steps ran and in what order.
 */
#include "kit/KORAppModeChange.h"
#include "kit/KORColor.h"
#include "kit/KORColoredView.h"
#include "kit/KORContrastColorAddition.h"
#include "kit/KORUtils.h"
#include "platform/RunLoop.h"
#include "platform/Testing.h"

#include <gtest/gtest.h>

using namespace k3platform;
using namespace std::chrono_literals;

// The square background fills just the dirty rectangle. The rounded one has to fill the full
// bounds, because its corners belong to the view's edges; a path built from the dirty rectangle
// would round corners in the middle of the view.
TEST(KORColoredView, RoundedFillsTheWholeBoundsElseOnlyTheDirtyRectangle) {
    KORColoredView view(makeRect(0, 0, 360, 500));
    const Color grey = Color::srgb(249.0f / 255.0f, 249.0f / 255.0f, 249.0f / 255.0f);
    GraphicsContext ctx;
    view.drawRect(ctx, makeRect(10, 10, 20, 20));
    ASSERT_EQ(ctx.ops().size(), 1u);
    EXPECT_EQ(ctx.ops()[0].kind, DrawOp::Kind::FillRect);
    EXPECT_EQ(ctx.ops()[0].rect, makeRect(10, 10, 20, 20));
    EXPECT_EQ(ctx.ops()[0].state.fillColor, grey);

    view.isRoundedRectBackground = true;
    ctx.clear();
    // The context starts in copy mode to show that the rounded branch sets source-over itself.
    // With copy, what lies behind the corners could be overwritten.
    ctx.setCompositingOperation(kCompositeCopy);
    view.drawRect(ctx, makeRect(10, 10, 20, 20));
    ASSERT_EQ(ctx.ops().size(), 1u);
    EXPECT_EQ(ctx.ops()[0].kind, DrawOp::Kind::FillPath);
    EXPECT_EQ(ctx.ops()[0].path, BezierPath::withRoundedRect(makeRect(0, 0, 360, 500), 5, 5));
    EXPECT_EQ(ctx.ops()[0].state.compositing, kCompositeSourceOver);
}

TEST(KORColoredView, WithoutAColourItDrawsNothing) {
    // As a nib leaves it, and as the main window's rounded content view is.
    auto view = KORColoredView::fromNib(makeRect(0, 0, 10, 10));
    EXPECT_FALSE(view->backgroundColor.has_value());
    EXPECT_EQ(view->xRadius, 0);
    for (bool rounded : {false, true}) {
        view->isRoundedRectBackground = rounded;
        view->xRadius = view->yRadius = rounded ? 5.0f : 0.0f;
        GraphicsContext ctx;
        ctx.setFillColor(Color::blueColor());  // whatever the context holds is not the view's
        view->drawRect(ctx, view->bounds());
        EXPECT_TRUE(ctx.ops().empty()) << (rounded ? "rounded" : "square");
    }
    view->backgroundColor = Color::orangeColor();
    GraphicsContext ctx;
    view->drawRect(ctx, view->bounds());
    ASSERT_EQ(ctx.ops().size(), 1u);
    EXPECT_EQ(ctx.ops()[0].state.fillColor, Color::orangeColor());
}

TEST(KORColor, HexTextOfSixDigitsWithOrWithoutHash) {
    const Color orange = Color::srgb(1.0f, static_cast<float>(128 / 255.0), 0.0f);
    // Length is checked first: anything but six digits after an optional hash gives blackColor(),
    // so "#FFF" is not expanded to white. Six characters are then read as one hexadecimal number
    // up to the first bad digit. "12ZZZZ" yields 0x12, which is the lowest byte and so ends up in
    // blue, and "GG0000" yields 0.
    struct Case {
        const char* text;
        Color expected;
    } cases[] = {
        {"#FF8000", orange},
        {"FF8000", orange},
        {"ff8000", orange},
        {"#FFF", Color::blackColor()},
        {"FF80", Color::blackColor()},
        {"#FF80001", Color::blackColor()},
        {"FF800000", Color::blackColor()},
        {"GG0000", Color::srgb(0, 0, 0)},
        {"12ZZZZ", Color::srgb(0, 0, static_cast<float>(0x12 / 255.0))},
        {"", Color::blackColor()},
    };
    for (const auto& c : cases) EXPECT_EQ(KORColor::colorWithHexValue(c.text), c.expected) << c.text;
}

TEST(KORUtils, MeasuresWithTheFixedMetrics) {
    const Font f{"Helvetica", 10};
    EXPECT_EQ(KORUtils::sizeRequiredForTextGivenString("Get Help", f), (Size{40, 12}));
    // 100 points less 2 × 10 padding hold 16 characters: "aaaa bbbb cccc " then "dddd".
    EXPECT_EQ(KORUtils::heightForStringDrawing("aaaa bbbb cccc dddd", f, 100), 24);
    EXPECT_EQ(KORUtils::heightForStringDrawing("", f, 100), 0);
}

TEST(KORContrastColorAddition, InvertsTheDeviceComponents) {
    // -1 is no valid component, so the 0.75 found later must have been written by the call. It is
    // the inverted red, 1 - 0.25, not the red passed in.
    float red = -1;
    const Color c = Color::srgb(0.25f, 0.5f, 1.0f, 0.3f);
    // Alpha is not inverted or kept: the source's 0.3 becomes 1.
    EXPECT_EQ(KORContrastColorAddition::korContrastNSColorAndRedComponent(c, &red), Color::device(0.75f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(red, 0.75f);
    // The red result is optional, so a null pointer is accepted. This variant gives the same
    // components as a generic colour instead of a device one.
    EXPECT_EQ(KORContrastColorAddition::newKORContrastCGColorAndRedComponent(c, nullptr),
              Color::generic(0.75f, 0.5f, 0.0f, 1.0f));
}

namespace {
// The callback comes from KORForegroundTarget, not from Object; a target that is only an Object,
// such as Plain below, goes through the same mode change without being called.
struct Controller : Object, KORForegroundTarget {
    int calls = 0;
    void foregroundCallback() override { ++calls; }
};

struct AppModeTest : ::testing::Test {
    // As a member, the clock is in place before SetUp and outlasts TearDown, so delayed steps are
    // timed by it throughout a test.
    ScopedVirtualClock virtualTime;
    Application& app = Application::shared();
    void SetUp() override {
        resetWindowSystem();
        // Application and main loop are shared by the process. A delayed step left by an earlier
        // test would otherwise run here and add to the log.
        RunLoop::main().clear();
    }
    void TearDown() override {
        RunLoop::main().clear();
        resetWindowSystem();
    }
    // Moving the clock runs nothing by itself; the steps that have become due run in runPending.
    void advance(Duration d) {
        Clock::advance(d);
        RunLoop::main().runPending();
    }
};
} // namespace

// The clock is not advanced here, so both transforms must have run before the call returned: 2 is
// the transform to background, 4 the one to UI element.
TEST_F(AppModeTest, AgentModeGoesThroughBackgroundAtOnce) {
    KORAppModeChange::makeAgentMode(app);
    EXPECT_EQ(app.activityLog(), (std::vector<std::string>{"transform 2", "transform 4"}));
    EXPECT_FALSE(app.hasDockIcon());
}

// A full second passes without a further step, so without a target the application stays hidden
// and inactive.
TEST_F(AppModeTest, ForegroundWithoutTargetHidesAndTransformsOnly) {
    KORAppModeChange::makeForegroundMode(app, nullptr);
    advance(1s);
    EXPECT_EQ(app.activityLog(), (std::vector<std::string>{"hide", "transform 1"}));
    EXPECT_TRUE(app.isHidden());
    EXPECT_FALSE(app.isActive());
}

// The application hides at 0 ms, transforms at 100 ms, and at 200 ms unhides, activates and calls
// the target. Advancing by 99 ms and then 1 ms pins each step to its moment.
TEST_F(AppModeTest, ForegroundWithTargetStepsAPointOneSecondApart) {
    Controller controller;
    KORAppModeChange::makeForegroundMode(app, &controller);
    RunLoop::main().runPending();
    EXPECT_EQ(app.activityLog(), (std::vector<std::string>{"hide"}));
    advance(99ms);
    EXPECT_EQ(app.activityLog().size(), 1u);
    advance(1ms);
    EXPECT_EQ(app.activityLog().back(), "transform 1");
    advance(99ms);
    EXPECT_EQ(controller.calls, 0);
    advance(1ms);
    EXPECT_EQ(app.activityLog(), (std::vector<std::string>{"hide", "transform 1", "unhide", "activate ignoringOtherApps"}));
    EXPECT_EQ(controller.calls, 1);
    EXPECT_TRUE(app.isActive());
    EXPECT_FALSE(app.isHidden());
}

TEST_F(AppModeTest, TargetWithoutCallbackOrGoneIsNotCalled) {
    struct Plain : Object {} plain;
    KORAppModeChange::makeForegroundMode(app, &plain);
    advance(100ms);
    advance(100ms);
    EXPECT_TRUE(app.isActive());
    auto gone = std::make_unique<Controller>();
    KORAppModeChange::makeForegroundMode(app, gone.get());
    // The mode change does not own its target. It is destroyed here before the first step is due,
    // so the steps have to notice that it is gone.
    gone.reset();
    advance(100ms);
    advance(100ms);  // the steps still run; the destroyed target is left alone
    EXPECT_EQ(app.activityLog().back(), "activate ignoringOtherApps");
}
