// The loaded module's face through the real boundary: start-up and the web
// UI's document bring up the status item and the popover; clicks, the window
// switch and the attach preference drive them as a person would see it.
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Nib.h"
#include "platform/Popover.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"
#include "platform/StatusItem.h"
#include "platform/Testing.h"
#include "platform/UserActions.h"
#include "platform/Window.h"
#include "support/HostHarness.h"

#include <gtest/gtest.h>

#include <memory>

using namespace k3platform;

namespace k3test {
namespace {

struct FaceBoundaryTest : ::testing::Test {
    ScopedVirtualClock clock;
    std::unique_ptr<HostHarness> h;

    void SetUp() override {
        resetWindowSystem();
        h = std::make_unique<HostHarness>();
        ASSERT_TRUE(h->started()) << h->host().error();
        // The desktop service is there and only this host's processes count, so
        // no failed launch brings up an alert of its own.
        const std::string mine = "--hostSocket=" + h->host().services().socketPath();
        setProcessTableFilter([mine](pid_t pid) {
            std::string area;
            return processArgumentArea(pid, area) && area.find(mine) != std::string::npos;
        });
        ASSERT_TRUE(h->installService());
    }
    void TearDown() override {
        h.reset();
        setProcessTableFilter(nullptr);
        RunLoop::main().clear();
        resetWindowSystem();
    }
    void bringUp() {
        h->startUp();
        h->send("onDOMReady", "", "K3Container_UICore");
        settle();
    }
    // Serves the main loop while the virtual clock moves on.
    void settle(int ms = 600) {
        for (int i = 0; i < ms; i += 10) {
            Clock::advance(Milliseconds(10));
            h->pump();
        }
    }
    StatusItem* item() const {
        auto items = StatusBar::system().items();
        return items.empty() ? nullptr : items.front();
    }
    static bool popoverShown() { return !Popover::shownPopovers().empty(); }
    // The container's detached window: the titled window that holds the web view's host view.
    static Window* containerWindow() {
        for (Window* w : Window::allWindows()) {
            if (w->contentView() && w->contentView()->findViewWithIdentifier("htmlView")) return w;
        }
        return nullptr;
    }
};

TEST_F(FaceBoundaryTest, TheStatusItemOpensAndClosesThePopoverAndOpenAsWindowSwitchesBackAndForth) {
    bringUp();
    ASSERT_NE(item(), nullptr);
    // The first document of each life of the module shows the container; a click toggles it.
    ASSERT_TRUE(popoverShown());
    UserActions::clickStatusItem(*item());
    settle();
    EXPECT_FALSE(popoverShown());
    UserActions::clickStatusItem(*item());
    settle();
    ASSERT_TRUE(popoverShown());
    EXPECT_EQ(h->send("IsWindowVisible"), "true");

    EXPECT_EQ(h->send("OpenAsWindow"), "true");
    settle();
    EXPECT_FALSE(popoverShown());
    Window* window = containerWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Application::shared().processType(), kProcessTransformToForeground);
    EXPECT_EQ(h->send("GetWindowState"), "Window");

    EXPECT_EQ(h->send("OpenAsWindow"), "true");
    settle();
    EXPECT_EQ(h->send("GetWindowState"), "Menu");
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(popoverShown());
    EXPECT_EQ(Application::shared().processType(), kProcessTransformToUIElement);
    UserActions::clickStatusItem(*item());
    settle();
    EXPECT_TRUE(popoverShown());
}

TEST_F(FaceBoundaryTest, TheWindowPreferenceStartsDetachedAndOpenAsWindowAttachesIt) {
    h->answer("K3Prefs_CoreExt", "GetValue", "false");  // attachWindowToMenuBar false, launchAtLogin false
    bringUp();
    EXPECT_EQ(h->send("GetWindowState"), "Window");
    EXPECT_EQ(Application::shared().processType(), kProcessTransformToForeground);
    Window* window = containerWindow();
    ASSERT_NE(window, nullptr);
    // The module shows its window at the first document of its life.
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(popoverShown());

    EXPECT_EQ(h->send("OpenAsWindow"), "true");
    settle();
    EXPECT_EQ(h->send("GetWindowState"), "Menu");
    EXPECT_FALSE(window->isVisible());
    UserActions::clickStatusItem(*item());
    settle();
    EXPECT_TRUE(popoverShown());
}

TEST_F(FaceBoundaryTest, TheIconStateAndTheDockBadgeFollowTheirMessages) {
    bringUp();
    ASSERT_NE(item(), nullptr);
    auto* image = dynamic_cast<ImageView*>(item()->view()->subviews().front().get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->imageName(), "tscicon_menu_bar_mac_offline");
    EXPECT_EQ(h->send("CurrentNotificationIcon"), "4");

    EXPECT_EQ(h->send("ChangeNotificationIcon", "<NotificationIconData><iconType>syncerror</iconType>"
                                                "<showCount>false</showCount><count>0</count></NotificationIconData>"),
              "true");
    EXPECT_EQ(image->imageName(), "tscicon_menu_bar_mac_syncerror");
    EXPECT_EQ(h->send("CurrentNotificationIcon"), "1");

    EXPECT_EQ(h->send("UpdateDock", "<Dock><showCount>true</showCount><count>12</count></Dock>"), "true");
    EXPECT_EQ(Application::shared().dockTile().badgeLabel(), "12");
    EXPECT_EQ(h->send("UpdateDock", "<Dock><showCount>false</showCount><count>12</count></Dock>"), "true");
    EXPECT_EQ(Application::shared().dockTile().badgeLabel(), "");
    EXPECT_EQ(image->imageName(), "tscicon_menu_bar_mac_syncerror");
}

// The window nibs are the module's builders under their names, and leave the
// registry, which outlives the module, when the module is finalised.
TEST_F(FaceBoundaryTest, TheWindowNibsAreRegisteredUnderTheirNamesWhileTheModuleLives) {
    bringUp();
    for (const char* nib : {"k3MainWindow", "IDXType3View", "IDXType3Window"})
        EXPECT_TRUE(NibRegistry::has(nib)) << nib;
    h->host().stop();
    for (const char* nib : {"k3MainWindow", "IDXType3View", "IDXType3Window", "K3UnifiedErrorListWindowController"})
        EXPECT_FALSE(NibRegistry::has(nib)) << nib;
}

} // namespace
} // namespace k3test
