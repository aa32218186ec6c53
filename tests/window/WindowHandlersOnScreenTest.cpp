// The window, tab and status-item messages against the real main window: what
// the user sees of the popover, the detached window, the menu-bar icon, the
// dock badge and the status item after each one.
#include "WindowControllerFixture.h"

#include "platform/Application.h"
#include "platform/Object.h"
#include "platform/ModalScript.h"
#include "window/KORImageView.h"

#include <atomic>
#include <thread>

namespace k3test {
namespace {

struct OnScreenTest : WindowControllerTest {
    // One message from the business-logic applet through processMessage.
    std::string deliver(const std::string& name, const std::string& xmlData = "") {
        std::string reply = deliverInProcess(name, xmlData);
        pump();
        return reply;
    }
    std::string icon() { return controller->statusItemImageView()->imageName(); }
};

TEST_F(OnScreenTest, WindowStateFollowsTheMessages) {
    EXPECT_EQ(deliver("ShowContainerWindow"), "true");
    EXPECT_TRUE(popoverShown());
    EXPECT_EQ(deliver("IsWindowVisible"), "true");

    // From the popover to the detached window and back to the menu bar.
    EXPECT_EQ(deliver("OpenAsWindow"), "true");
    advance(600);
    EXPECT_EQ(deliver("GetWindowState"), "Window");
    EXPECT_EQ(controller->currentAppDisplayMode(), kAppDisplayModeWindow);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(deliver("OpenAsWindow"), "true");
    advance(600);
    EXPECT_EQ(deliver("GetWindowState"), "Menu");
    EXPECT_EQ(controller->currentAppDisplayMode(), kAppDisplayModePopover);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_FALSE(popoverShown());
    EXPECT_EQ(deliver("ShowContainerWindow"), "true");
    EXPECT_TRUE(popoverShown());
    EXPECT_EQ(deliver("HideWindow"), "true");
    EXPECT_FALSE(popoverShown());
    EXPECT_EQ(deliver("IsWindowVisible"), "false");

    EXPECT_EQ(deliver("GetMainWindowPtr"), k3platform::pointerToText(controller->htmlView()));
    EXPECT_EQ(deliver("GetMainWindowClientViewPtr"), k3platform::pointerToText(controller->htmlView()));
}

TEST_F(OnScreenTest, IconDockBadgeAndStatusItem) {
    EXPECT_EQ(icon(), "tscicon_menu_bar_mac_offline");
    EXPECT_EQ(deliver("CurrentNotificationIcon"), "4");
    EXPECT_EQ(deliver("ChangeNotificationIcon",
                      "<NotificationIconData><iconType>sync</iconType><showCount>false</showCount>"
                      "<count>0</count></NotificationIconData>"),
              "true");
    EXPECT_EQ(icon(), "tscicon_menu_bar_mac_sync");
    EXPECT_EQ(deliver("CurrentNotificationIcon"), "0");
    // The badge while badging is off leaves the icon as it is.
    EXPECT_EQ(deliver("ChangeNotificationIcon",
                      "<NotificationIconData><iconType>badge</iconType><count>2</count></NotificationIconData>"),
              "false");
    EXPECT_EQ(icon(), "tscicon_menu_bar_mac_sync");

    EXPECT_EQ(deliver("UpdateDock", "<Dock><showCount>true</showCount><count>3</count></Dock>"), "true");
    EXPECT_EQ(k3platform::Application::shared().dockTile().badgeLabel(), "3");
    EXPECT_EQ(deliver("UpdateDock", "<Dock><showCount>false</showCount><count>3</count></Dock>"), "true");
    EXPECT_EQ(k3platform::Application::shared().dockTile().badgeLabel(), "");

    EXPECT_EQ(deliver("ShowTrayNotificationIcon", "<d><value>true</value></d>"), "true");
    EXPECT_TRUE(statusItem().isInStatusBar());
    EXPECT_EQ(deliver("ShowTrayNotificationIcon", "<d><value>TRUE</value></d>"), "true");
    EXPECT_FALSE(statusItem().isInStatusBar());
}

// A host may deliver any message on a thread of its own: the status item still
// changes on the main thread, and an alert opened there runs its modal session
// on the main thread while the sender waits for the answer.
TEST_F(OnScreenTest, MessagesFromAnotherHostThreadDriveTheWindowSystemOnTheMainThread) {
    auto fromAnotherThread = [this](const std::string& name, const std::string& xmlData) {
        std::string reply;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            reply = deliverInProcess(name, xmlData);
            done = true;
        });
        while (!done) {
            pump();
            std::this_thread::yield();
        }
        sender.join();
        return reply;
    };
    EXPECT_EQ(fromAnotherThread("ChangeNotificationIcon",
                                "<NotificationIconData><iconType>sync</iconType><showCount>false</showCount>"
                                "<count>0</count></NotificationIconData>"),
              "true");
    EXPECT_EQ(icon(), "tscicon_menu_bar_mac_sync");

    std::thread::id sessionThread;
    auto script = std::make_shared<k3platform::ModalScript>();
    script->then([&] { sessionThread = std::this_thread::get_id(); }, "look");
    script->pressButton(0);
    k3platform::ScopedModalResponder responder(script);
    EXPECT_EQ(fromAnotherThread("OnMountFailed", ""), "Success");
    EXPECT_EQ(script->remaining(), 0u);
    EXPECT_EQ(sessionThread, std::this_thread::get_id());
}

TEST_F(OnScreenTest, TheWindowsSettingsMenuFillsWhenItOpensAndSendsTheChosenEntry) {
    h->host().localisation().setText("$$$/TSRC/Help", "Help");
    h->host().localisation().setText("$$$/TSRC/OpenAsWindow", "Open as window");
    h->host().localisation().setText("$$$/TSRC/Quit", "Quit");
    context()->quitDisableCount = 0;
    k3platform::Menu& menu = *controller->windowCtxMenu();
    menu.open();
    std::vector<std::string> titles;
    for (const auto& item : menu.items()) {
        titles.push_back(item->isSeparatorItem() ? "-" : item->title() + "#" + std::to_string(item->tag()));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"#0", "Help#9001", "-", "Open as window#9003", "-", "Quit#9005"}));
    EXPECT_FALSE(menu.autoenablesItems());
    ASSERT_TRUE(menu.chooseItemWithTitle("Open as window"));
    const auto clicks = sentNow("ContainerMenuItemClicked");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].targetID, "K3Container_BL");
    EXPECT_EQ(clicks[0].xmlData, "<context>OPEN_AS_WINDOW</context>");
    // Reopened, the menu is built anew behind its fixed first item.
    menu.open();
    EXPECT_EQ(menu.numberOfItems(), 6u);
    menu.cancelTracking();
}

} // namespace
} // namespace k3test
