/*
 * Covers window geometry, key status, closing, the view tree and the choice of screen. A window
 * holds a tree of views under its content view, and a view belongs to a window through that tree,
 * so moving a subtree changes the window of its views and can clear a first responder. Being on
 * screen is the state that other results hang on: a window must be ordered in before it can be key
 * or appear in the dump.
 */
#include "platform/NotificationCenter.h"
#include "platform/ScreenDump.h"
#include "platform/View.h"
#include "platform/Window.h"
#include "support/WindowSystemFixture.h"

#include <memory>

using namespace k3platform;

namespace {
struct WindowTest : k3test::WindowSystemTest {};

struct RecordingDelegate : WindowDelegate {
    bool allowClose = true;
    int willClose = 0;
    bool windowShouldClose(Window&) override { return allowClose; }
    void windowWillClose(Window&) override { ++willClose; }
};
} // namespace

TEST_F(WindowTest, TitleBarIsPartOfTheFrameUnlessContentIsFullSize) {
    Window titled(makeRect(10, 20, 300, 200));
    // The title bar adds 22 points above the content. As y runs upwards, the origin stays at 10,
    // 20 and the height grows to 222.
    EXPECT_EQ(titled.frame(), makeRect(10, 20, 300, 222));
    EXPECT_EQ(titled.contentRectForFrameRect(titled.frame()), makeRect(10, 20, 300, 200));
    EXPECT_EQ(titled.contentView()->frame(), makeRect(0, 0, 300, 200));
    titled.setStyleMask(titled.styleMask() | kWindowStyleFullSizeContentView);
    EXPECT_EQ(titled.frameRectForContentRect(makeRect(0, 0, 300, 200)), makeRect(0, 0, 300, 200));
    Window borderless(makeRect(0, 0, 1, 1), kWindowStyleBorderless);
    EXPECT_EQ(borderless.frame(), makeRect(0, 0, 1, 1));
}

TEST_F(WindowTest, FrameChangesAreRecordedWithTheirFlags) {
    Window w(makeRect(0, 0, 100, 100), kWindowStyleBorderless);
    w.setFrame(makeRect(5, 5, 200, 300), true, true);
    // Construction leaves no entry in the list; setFrame adds one, and the content view takes the
    // new size.
    ASSERT_EQ(w.frameChanges().size(), 1u);
    EXPECT_TRUE(w.frameChanges()[0].display);
    EXPECT_TRUE(w.frameChanges()[0].animate);
    EXPECT_EQ(w.contentView()->frame().size, (Size{200, 300}));
}

TEST_F(WindowTest, OneKeyWindowAtATimeAndOnlyWhileOnScreen) {
    Window a(makeRect(0, 0, 100, 100)), b(makeRect(0, 0, 100, 100));
    a.makeKeyWindow();
    EXPECT_FALSE(a.isKeyWindow()) << "a window that is not on screen cannot be key";
    a.makeKeyAndOrderFront();
    b.makeKeyAndOrderFront();
    EXPECT_FALSE(a.isKeyWindow());
    EXPECT_TRUE(b.isKeyWindow());
    EXPECT_EQ(Window::orderedWindows().front(), &b);
    b.orderOut();
    // Key status is not handed on: a is still on screen but does not become key when b leaves.
    EXPECT_EQ(Window::keyWindow(), nullptr);
    EXPECT_FALSE(b.isVisible());
}

TEST_F(WindowTest, PerformCloseAsksTheDelegateAndCloseTellsObservers) {
    Window w(makeRect(0, 0, 100, 100));
    RecordingDelegate delegate;
    w.setDelegate(&delegate);
    int notes = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(kWindowWillClose, &w, [&](const Notification&) { ++notes; });
    w.makeKeyAndOrderFront();
    delegate.allowClose = false;
    // A refusal ends the close at the question: the window stays up, and neither the delegate nor
    // the observer hears of a closing.
    w.performClose();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(delegate.willClose, 0);
    delegate.allowClose = true;
    w.performClose();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(delegate.willClose, 1);
    EXPECT_EQ(notes, 1);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(WindowTest, ViewsMoveBetweenTreesAndWindows) {
    Window first(makeRect(0, 0, 300, 300)), second(makeRect(400, 0, 300, 300));
    auto content = std::make_shared<View>(makeRect(10, 10, 100, 100), "KORColoredView");
    auto inner = std::make_shared<View>(makeRect(5, 5, 20, 20));
    content->addSubview(inner);
    first.contentView()->addSubview(content);
    ASSERT_TRUE(first.makeFirstResponder(inner.get()));
    EXPECT_EQ(inner->window(), &first);
    EXPECT_FALSE(second.makeFirstResponder(inner.get())) << "a view of another window";

    // Adding a view to a new parent takes it out of the old one, so no separate removal is needed.
    // Deeper views follow: inner changes window although it is not touched itself.
    second.contentView()->addSubview(content);
    EXPECT_TRUE(first.contentView()->subviews().empty());
    EXPECT_EQ(inner->window(), &second);
    EXPECT_EQ(first.firstResponder(), nullptr) << "the responder left with its tree";

    // A window's content view moved into another tree leaves that window without content.
    auto root = first.contentView();
    // The local pointer root shares ownership of the view, so it can be handed back to the first
    // window below.
    second.contentView()->addSubview(root);
    EXPECT_EQ(first.contentView(), nullptr);
    EXPECT_EQ(root->window(), &second);
    // Making the view a window's content also takes it out of the second tree, hence the null
    // superview.
    first.setContentView(root);
    EXPECT_EQ(root->window(), &first);
    EXPECT_EQ(root->superview(), nullptr);
}

TEST_F(WindowTest, CoordinatesConvertThroughTheTreeToTheScreen) {
    Window w(makeRect(100, 200, 400, 300), kWindowStyleBorderless);
    auto a = std::make_shared<View>(makeRect(10, 20, 200, 200));
    auto b = std::make_shared<View>(makeRect(5, 5, 50, 50));
    a->addSubview(b);
    w.contentView()->addSubview(a);
    // The origins add up along the tree: 100 + 10 + 5 = 115 and 200 + 20 + 5 = 225. The way back
    // subtracts the same sums, so 120, 230 becomes 5, 5.
    EXPECT_EQ(b->convertRectToScreen(makeRect(0, 0, 10, 10)), makeRect(115, 225, 10, 10));
    EXPECT_EQ(b->convertPointFromScreen({120, 230}), (Point{5, 5}));
    // 16, 26 is 6, 6 in a and 1, 1 in b, so the deepest view is found. Once b is hidden the search
    // stops at a.
    EXPECT_EQ(w.contentView()->hitTest({16, 26}), b.get());
    b->setHidden(true);
    EXPECT_EQ(w.contentView()->hitTest({16, 26}), a.get());
}

TEST_F(WindowTest, ScreenIsTheOneThatHoldsMostOfTheWindow) {
    Screen::setScreens({Screen::withFrame(makeRect(0, 0, 1440, 900), "main"),
                        Screen::withFrame(makeRect(1440, 0, 1920, 1080), "right", 1.0)});
    // The window spans x 1400 to 1800, with 40 points on the main screen and 360 on the right one.
    // The larger share decides, not the screen that holds the origin.
    Window w(makeRect(1400, 100, 400, 300), kWindowStyleBorderless);
    ASSERT_TRUE(w.screen().has_value());
    EXPECT_EQ(w.screen()->name, "right");
    EXPECT_EQ(w.backingScaleFactor(), 1.0);
    // This screen loses 22 points at the top as well: 1080 - 22 = 1058.
    EXPECT_EQ(w.screen()->visibleFrame, makeRect(1440, 0, 1920, 1058));
    w.setFrameOrigin({-5000, -5000});
    EXPECT_FALSE(w.screen().has_value());
}

TEST_F(WindowTest, DumpListsVisibleWindowsWithTheirViewTrees) {
    Window shown(makeRect(0, 0, 200, 100));
    shown.setTitle("Container");
    auto v = std::make_shared<View>(makeRect(1, 2, 3, 4), "KORColoredView");
    v->setIdentifier("complete");
    shown.contentView()->addSubview(v);
    // This window is never ordered in, so its title must not turn up in the dump.
    Window hidden(makeRect(0, 0, 200, 100));
    hidden.setTitle("Invisible");
    shown.makeKeyAndOrderFront();
    const std::string dump = dumpScreen();
    EXPECT_NE(dump.find("NSWindow #" + std::to_string(shown.windowNumber()) + " \"Container\""), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("    KORColoredView {1, 2, 3, 4} id=complete"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Invisible"), std::string::npos);
}
