// Dragging the popover by the web UI's top bar: the synthetic mouse-down runs
// the popover's drag loop, during which a close waits for the drag to end.
#include "WindowControllerFixture.h"

#include "kit/KORColoredView.h"
#include "platform/Nib.h"
#include "platform/UserActions.h"
#include "window/MainWindowNibs.h"

#include <functional>

using namespace k3platform;

namespace k3test {
namespace {

// The content view whose mouse-down stands for the popover's drag loop.
struct DragLoopView : KORColoredView {
    // Called inside mouseDown, so whatever a test puts here happens while handleTopNavDrag is
    // still running. When it is empty, the mouse-down does nothing.
    std::function<void(const Event&)> loop;
    void mouseDown(const Event& event) override {
        if (loop) loop(event);
    }
};

struct TopNavDragTest : WindowControllerTest {
    std::shared_ptr<DragLoopView> content;

    void beforeCreate() override {
        // Made before the nib is built, so the builder below can place this very object in the
        // window and a test can still reach it to set the loop.
        content = std::make_shared<DragLoopView>();
        NibRegistry::registerNib("k3MainWindow", [this](Object* owner) {
            NibContents nib = buildMainWindowNib(owner);
            auto original = nib.get<KORColoredView>("completeContentView");
            content->setFrame(original->frame());
            content->setIdentifier("completeContentView");
            // The HTML view is moved across before the original content view is taken out of the
            // window; otherwise it would leave along with its old parent.
            content->addSubview(nib.get<View>("htmlView")->sharedFromSuperview());
            nib.get<Window>("window")->contentView()->addSubview(content);
            original->removeFromSuperview();
            nib.get<ViewController>("completeContentViewController")->setView(content);
            // The controller's view and the outlet must both point at the replacement, or the code
            // under test would go on using the detached original.
            nib.outlets["completeContentView"] = content;
            return nib;
        });
    }
    void TearDown() override {
        WindowControllerTest::TearDown();
        // The registered builder captures this fixture, so the registration must not outlive it.
        NibRegistry::unregisterNib("k3MainWindow");
    }
    void openPopover() {
        UserActions::clickStatusItem(statusItem());
        pump();
        ASSERT_TRUE(popoverShown());
    }
};

TEST_F(TopNavDragTest, AHideDuringTheDragClosesThePopoverOnlyOnceTheDragEnds) {
    openPopover();
    UserActions::moveMouse({1100, 700});
    bool shownDuringDrag = false;
    Event seen;
    Point expected;
    content->loop = [&](const Event& e) {
        seen = e;
        // Converted inside the loop, while the popover is still on screen, because the pending
        // close takes effect before handleTopNavDrag returns.
        expected = content->convertPointFromScreen({1100, 700});
        mainWindow->hideMainWindow();
        shownDuringDrag = popoverShown();
    };
    mainWindow->handleTopNavDrag();
    EXPECT_TRUE(shownDuringDrag);
    EXPECT_FALSE(popoverShown());
    EXPECT_EQ(seen.type, EventType::LeftMouseDown);
    EXPECT_EQ(seen.clickCount, 1);
    EXPECT_EQ(seen.pressure, 1.0);
    EXPECT_EQ(seen.modifierFlags, 0u);
    // The pointer, in the content view's coordinates inside the popover.
    EXPECT_EQ(seen.locationInWindow, expected);
    // Guards the check above: if both coordinate systems agreed, an event carrying raw screen
    // coordinates would pass too.
    EXPECT_NE(expected, (Point{1100, 700}));
}

TEST_F(TopNavDragTest, DraggingOffByTheTopBarDetachesTheWindow) {
    openPopover();
    // The detach happens in the middle of the drag loop, so the mode, attach mode and visibility
    // are checked only after control has come back.
    content->loop = [&](const Event&) { UserActions::dragPopoverOff(*controller->popover()); };
    mainWindow->handleTopNavDrag();
    EXPECT_EQ(controller->currentAppDisplayMode(), kAppDisplayModeWindow);
    EXPECT_EQ(context()->attachMode, 0);
    EXPECT_TRUE(controller->window()->isVisible());
}

TEST_F(TopNavDragTest, AReleasedDragLeavesThePopoverOpen) {
    openPopover();
    // A loop that returns at once stands for a release without movement. With no hide requested,
    // the end of the drag alone must not close the popover.
    content->loop = [](const Event&) {};
    mainWindow->handleTopNavDrag();
    EXPECT_TRUE(popoverShown());
}

} // namespace
} // namespace k3test
