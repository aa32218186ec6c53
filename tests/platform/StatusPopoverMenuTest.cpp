/*
 * Drives status items, popovers, menus and event monitors through simulated user actions, then
 * checks frames, recorded callbacks and the text of the screen dump. Screen coordinates run
 * upwards from the bottom left, and the menu bar takes the top 22 points of a screen 1440 by 900.
 * The delegates answer from public fields, so a test can change a permission between two actions
 * and see the same action first refused and then carried out.
 */
#include "platform/Application.h"
#include "platform/Event.h"
#include "platform/Menu.h"
#include "platform/Popover.h"
#include "platform/ScreenDump.h"
#include "platform/StatusItem.h"
#include "platform/UserActions.h"
#include "support/WindowSystemFixture.h"

#include <memory>

using namespace k3platform;

namespace {
struct StatusPopoverMenuTest : k3test::WindowSystemTest {};

struct ClickView : View {
    using View::View;
    int clicks = 0;
    void mouseDown(const Event&) override { ++clicks; }
};

// Keeps the show and close callbacks in call order. The two should-callbacks answer from fields
// and leave no entry, so a refused close shows as a missing didClose.
struct PopoverRecorder : PopoverDelegate {
    bool allowClose = true;
    bool allowDetach = false;
    Window* detached = nullptr;
    std::vector<std::string> events;
    bool popoverShouldClose(Popover&) override { return allowClose; }
    void popoverDidShow(Popover&) override { events.push_back("didShow"); }
    void popoverDidClose(Popover&, const std::string& reason) override { events.push_back("didClose " + reason); }
    bool popoverShouldDetach(Popover&) override { return allowDetach; }
    Window* detachableWindowForPopover(Popover&) override { return detached; }
};

struct MenuRecorder : MenuDelegate {
    int updates = 0;
    // Rebuilds the menu from nothing, so items added before opening are gone once this has run.
    // The menu test therefore adds its own items after open.
    void menuNeedsUpdate(Menu& m) override {
        ++updates;
        m.removeAllItems();
        m.addItem("Rebuilt");
    }
};
} // namespace

TEST_F(StatusPopoverMenuTest, StatusItemsSitInTheMenuBarNewestLeftmost) {
    auto first = StatusBar::system().statusItemWithLength(32);
    auto second = StatusBar::system().statusItemWithLength(24);
    // The bar fills leftwards from x 1240, which is 1440 - 200: the first item spans 1208 to 1240,
    // the second 1184 to 1208.
    EXPECT_EQ(first->window().frame(), makeRect(1440 - 200 - 32, 878, 32, 22));
    EXPECT_EQ(second->window().frame(), makeRect(1440 - 200 - 32 - 24, 878, 24, 22));
    StatusBar::system().removeStatusItem(*first);
    EXPECT_FALSE(first->isInStatusBar());
    EXPECT_FALSE(UserActions::clickStatusItem(*first)) << "a removed item cannot be clicked";
    // Removal closes the gap: the 24-point item moves from 1184 to 1216, so its right edge is at
    // 1240. A frame read before the removal no longer holds.
    EXPECT_EQ(second->window().frame().origin.x, 1440 - 200 - 24);
}

TEST_F(StatusPopoverMenuTest, ClickGoesToTheCustomViewAndTheDumpShowsIt) {
    auto item = StatusBar::system().statusItemWithLength(32);
    auto view = std::make_shared<ClickView>(makeRect(0, 0, 32, 22), "K3StatusItemBackgroundView");
    auto image = std::make_shared<ImageView>(makeRect(0, 0, 32, 22), "KORImageView");
    image->setImageName("tscicon_menu_bar_mac_offline");
    view->addSubview(image);
    item->setView(view);
    EXPECT_TRUE(UserActions::clickStatusItem(*item));
    EXPECT_EQ(view->clicks, 1);
    const std::string dump = dumpScreen();
    EXPECT_NE(dump.find("StatusItem {1208, 878, 32, 22}"), std::string::npos) << dump;
    EXPECT_NE(dump.find("KORImageView {0, 0, 32, 22} image=\"tscicon_menu_bar_mac_offline\""), std::string::npos) << dump;
    // The view converts to the screen through the item's window (the popover's anchor point).
    const Rect onScreen = view->convertRectToScreen(view->frame());
    EXPECT_EQ(onScreen, makeRect(1208, 878, 32, 22));
}

TEST_F(StatusPopoverMenuTest, PopoverHangsBelowItsAnchorAndAsksBeforeClosing) {
    // A borderless window's frame equals its content rectangle, so the one-point anchor sits
    // exactly where the expected popover frame assumes.
    Window anchor(makeRect(700, 877, 1, 1), kWindowStyleBorderless);
    anchor.orderFront();
    auto content = std::make_shared<View>(makeRect(0, 0, 360, 500), "KORColoredView");
    Popover popover;
    PopoverRecorder delegate;
    popover.setDelegate(&delegate);
    popover.setContentViewController(std::make_shared<ViewController>(content));
    popover.setBehavior(PopoverBehavior::Transient);
    popover.showRelativeTo(anchor.contentView()->bounds(), anchor.contentView().get(), kMinYEdge);
    ASSERT_TRUE(popover.isShown());
    // The popover is centred on the anchor's middle, 700.5, which puts its left edge at 700.5 -
    // 180 = 520.5. Its top touches the anchor's lower edge at 877, so its bottom is at 377.
    EXPECT_EQ(popover.window().frame(), makeRect(700.5 - 180, 877 - 500, 360, 500));
    EXPECT_EQ(content->window(), &popover.window());
    EXPECT_NE(dumpScreen().find("Popover {520.5, 377, 360, 500}"), std::string::npos) << dumpScreen();

    delegate.allowClose = false;
    EXPECT_FALSE(popover.performClose());
    // For a transient popover a click in another application is a request to close, and it goes
    // through popoverShouldClose just as performClose does.
    UserActions::mouseDownInOtherApplication();
    EXPECT_TRUE(popover.isShown()) << "a refused close keeps it open";
    delegate.allowClose = true;
    UserActions::mouseDownInOtherApplication();
    EXPECT_FALSE(popover.isShown());
    EXPECT_FALSE(popover.window().isVisible());
    // Two refusals came before the close that succeeded, yet there is a single didClose entry.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"didShow", "didClose NSPopoverCloseReasonStandard"}));
}

TEST_F(StatusPopoverMenuTest, DraggingOffClosesWithTheDetachReasonAndShowsTheWindow) {
    Window anchor(makeRect(700, 877, 1, 1), kWindowStyleBorderless);
    Window detached(makeRect(0, 0, 360, 500));
    Popover popover;
    PopoverRecorder delegate;
    delegate.detached = &detached;
    popover.setDelegate(&delegate);
    popover.setContentViewController(std::make_shared<ViewController>(std::make_shared<View>(makeRect(0, 0, 10, 10))));
    popover.showRelativeTo(anchor.contentView()->bounds(), anchor.contentView().get(), kMinYEdge);
    // Having a window to offer is not enough: popoverShouldDetach still answers false here, and
    // the drag must leave the popover shown for the second attempt.
    EXPECT_FALSE(UserActions::dragPopoverOff(popover)) << "not detachable";
    delegate.allowDetach = true;
    EXPECT_TRUE(UserActions::dragPopoverOff(popover));
    EXPECT_FALSE(popover.isShown());
    EXPECT_TRUE(detached.isVisible());
    EXPECT_EQ(delegate.events.back(), "didClose NSPopoverCloseReasonDetachToWindow");
}

TEST_F(StatusPopoverMenuTest, MenuUpdatesOnOpenAndRunsOnlyEnabledChoices) {
    Menu menu("Settings");
    MenuRecorder delegate;
    menu.setDelegate(&delegate);
    menu.open();
    EXPECT_EQ(delegate.updates, 1);
    ASSERT_EQ(menu.numberOfItems(), 1u);
    int ran = 0;
    auto* enabled = menu.addItem("Preferences…", [&](MenuItem&) { ++ran; });
    enabled->setTag(7);
    // Running this action would add 100, so the final count of 1 shows both that the disabled item
    // stayed silent and that the enabled one ran once.
    auto* disabled = menu.addItem("Sign Out", [&](MenuItem&) { ran += 100; });
    disabled->setEnabled(false);
    menu.addItem(MenuItem::separatorItem());
    const std::string dump = dumpScreen();
    EXPECT_NE(dump.find("Menu \"Settings\" open\n  Item \"Rebuilt\"\n  Item \"Preferences…\" tag=7\n  Item \"Sign Out\" disabled\n  ----\n"),
              std::string::npos)
        << dump;
    // A refused choice leaves the menu open, which the choice by tag below depends on.
    EXPECT_FALSE(UserActions::chooseMenuItem(menu, "Sign Out"));
    EXPECT_TRUE(menu.isOpen());
    EXPECT_TRUE(UserActions::chooseMenuItemWithTag(menu, 7));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_FALSE(UserActions::chooseMenuItem(menu, "Preferences…")) << "a closed menu offers no choice";
}

TEST_F(StatusPopoverMenuTest, LocalMonitorsSeeKeysFirstAndMaySwallowThem) {
    std::vector<uint16_t> seen;
    auto monitor = EventMonitors::addLocalMonitor(
        maskFor(EventType::KeyDown) | maskFor(EventType::SmartMagnify), [&](const Event& e) -> std::optional<Event> {
            seen.push_back(e.keyCode);
            // Returning no event swallows it, and that takes Command and Option together; Command
            // alone lets the key through. The key code is stored before this check, so swallowed
            // keys are recorded as well.
            if ((e.modifierFlags & kCommandKeyMask) && (e.modifierFlags & kOptionKeyMask)) return std::nullopt;
            return e;
        });
    EXPECT_FALSE(UserActions::pressKey(12, kCommandKeyMask | kOptionKeyMask));
    EXPECT_TRUE(UserActions::pressKey(12, kCommandKeyMask));
    EXPECT_EQ(seen, (std::vector<uint16_t>{12, 12}));
    // 0x400 is bit 10 and 0x100000000 is bit 32, one bit for each event type. The higher one does
    // not fit in 32 bits, so the mask needs a wider integer.
    EXPECT_EQ(monitor->mask, 0x100000400u);
    EventMonitors::removeMonitor(monitor);
    EXPECT_TRUE(UserActions::pressKey(12, kCommandKeyMask | kOptionKeyMask));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(StatusPopoverMenuTest, GlobalMonitorsSeeOnlyOtherApplicationsClicksOfTheirMask) {
    int clicks = 0;
    auto monitor = EventMonitors::addGlobalMonitor(maskFor(EventType::LeftMouseDown) | maskFor(EventType::RightMouseDown),
                                                   [&](const Event&) { ++clicks; });
    // 10 is 2 + 8, one bit for each of the two button-down types.
    EXPECT_EQ(monitor->mask, 10u);
    UserActions::mouseDownInOtherApplication();
    UserActions::mouseDownInOtherApplication(EventType::RightMouseDown);
    UserActions::mouseDownInOtherApplication(EventType::LeftMouseUp);
    UserActions::pressKey(1, 0);
    // Two of the four actions count: the button release is outside the mask, and the key press
    // happens in this application.
    EXPECT_EQ(clicks, 2);
}
