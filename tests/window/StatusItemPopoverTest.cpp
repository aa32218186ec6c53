// The status item and its popover: clicks, the detached window, switching
// between the two, and what activation, space and screen changes do.
#include "WindowControllerFixture.h"

#include "dialogs/K3UnifiedErrorListWindowController.h"
#include "kit/KORColoredView.h"
#include "platform/ModalScript.h"
#include "platform/Popover.h"
#include "platform/UserActions.h"
#include "window/K3StatusItemBackgroundView.h"
#include "window/KORImageView.h"

using namespace k3platform;

namespace k3test {
namespace {

using StatusItemTest = WindowControllerTest;

TEST_F(StatusItemTest, CreationPutsTheOfflineItemInTheBarAndShowsNothing) {
    ASSERT_EQ(StatusBar::system().items().size(), 1u);
    EXPECT_TRUE(statusItem().isInStatusBar());
    EXPECT_EQ(statusItem().length(), 32.0);
    EXPECT_EQ(statusItem().view().get(), controller->statusItemBGView());
    EXPECT_EQ(controller->statusItemBGView()->controller, controller);
    EXPECT_EQ(controller->statusItemImageView()->imageName(), "tscicon_menu_bar_mac_offline");
    EXPECT_EQ(controller->statusItemImageView()->frame(), makeRect(0, 0, 32, 22));
    EXPECT_EQ(mainWindow->currentNotificationIcon(), NotificationIconData::NotificationIconType::Offline);
    EXPECT_FALSE(controller->window()->isVisible());
    // The window starts fully transparent as well as hidden; the first show raises its alpha to 1.
    EXPECT_EQ(controller->window()->alphaValue(), 0.0);
    EXPECT_EQ(controller->popover(), nullptr);
    EXPECT_EQ(controller->currentAppDisplayMode(), kAppDisplayModePopover);
    EXPECT_TRUE(controller->completeContentView()->isRoundedRectBackground);
    EXPECT_EQ(controller->completeContentView()->xRadius, 5.0f);
    // The web view's host view is the one handed out, inside the content.
    EXPECT_EQ(mainWindow->getMainWindowViewPtr(), controller->htmlView());
    EXPECT_TRUE(controller->htmlView()->isDescendantOf(controller->completeContentView()));
    EXPECT_EQ(context()->getProductName(), "k3containerUI");
    // This monitor belongs to the controller's lifetime: the count must be back at 0 once the
    // module is finalized.
    EXPECT_EQ(EventMonitors::count(false), 1u);
}

// One content view serves both the popover and the window. Opening moves it into the popover and
// closing moves it back, so the third click would have nothing to show if the return had failed.
TEST_F(StatusItemTest, AClickOpensThePopoverUnderTheItemAndASecondClosesIt) {
    ASSERT_TRUE(UserActions::clickStatusItem(statusItem()));
    // The popover appears on a later pass, so the queued work has to run before it is looked at.
    pump();
    ASSERT_TRUE(popoverShown());
    EXPECT_TRUE(context()->windowVisible);
    EXPECT_TRUE(Application::shared().isActive());
    EXPECT_TRUE(controller->statusItemBGView()->isHighlighted());
    EXPECT_EQ(controller->window()->alphaValue(), 1.0);
    // The window becomes opaque but stays off screen, since its content now sits in the popover.
    EXPECT_FALSE(controller->window()->isVisible());
    // Anchored to the 1 x 1 window at the bottom centre of the item, hanging below.
    Window* anchor = controller->anchorWindow();
    ASSERT_NE(anchor, nullptr);
    const Rect item = statusItem().window().frame();
    // An item 32 wide at x = 100 puts the anchor at x = 116, level with the item's lower edge.
    EXPECT_EQ(anchor->frame(), makeRect(item.midX(), item.minY(), 1, 1));
    EXPECT_EQ(anchor->alphaValue(), 0.0);
    EXPECT_EQ(controller->popover()->preferredEdge(), kMinYEdge);
    EXPECT_EQ(controller->popover()->behavior(), PopoverBehavior::Transient);
    EXPECT_FALSE(controller->popover()->animates());
    EXPECT_TRUE(controller->htmlView()->isDescendantOf(controller->popover()->window().contentView().get()));
    // The controller keeps a monitor of its own while the popover is up, and must drop it on
    // closing.
    EXPECT_TRUE(controller->hasTransiencyMonitor());

    ASSERT_TRUE(UserActions::clickStatusItem(statusItem()));
    pump();
    EXPECT_EQ(controller->popover(), nullptr);
    EXPECT_EQ(controller->anchorWindow(), nullptr);
    EXPECT_FALSE(controller->hasTransiencyMonitor());
    EXPECT_FALSE(context()->windowVisible);
    EXPECT_FALSE(controller->statusItemBGView()->isHighlighted());
    // The content is back in the window, ready for the next show.
    EXPECT_EQ(controller->completeContentView()->window(), controller->window());

    ASSERT_TRUE(UserActions::clickStatusItem(statusItem()));
    pump();
    EXPECT_TRUE(popoverShown());
}

TEST_F(StatusItemTest, NothingShowsBeforeTheWebDocumentHasLoaded) {
    // The flag holds back both ways in, the click and showMainWindow. A refused request must not
    // mark the container as visible either.
    UIManager::GetInstance()->m_isDOMReady = false;
    UserActions::clickStatusItem(statusItem());
    mainWindow->showMainWindow();
    pump();
    EXPECT_EQ(controller->popover(), nullptr);
    EXPECT_FALSE(context()->windowVisible);
    UIManager::GetInstance()->m_isDOMReady = true;
    // The test asks again after the document is ready and does not rely on the earlier requests
    // being remembered.
    mainWindow->showMainWindow();
    pump();
    EXPECT_TRUE(popoverShown());
}

TEST_F(StatusItemTest, EveryClickReportsTheIconStateAndABadgeClickAsksForItsReset) {
    UserActions::clickStatusItem(statusItem());
    NotificationIconData badge;
    badge.iconType = NotificationIconData::NotificationIconType::Badge;
    mainWindow->changeNotificationIcon(badge);
    UserActions::clickStatusItem(statusItem());
    NotificationIconData unknown;
    // The value 9 has no report text of its own, and the click is reported as NORMAL.
    unknown.iconType = static_cast<NotificationIconData::NotificationIconType>(9);
    mainWindow->changeNotificationIcon(unknown);
    UserActions::clickStatusItem(statusItem());

    std::vector<std::string> states;
    for (const auto& m : sentNow("SendAnalyticsForRook")) {
        // Other analytics events may be sent too, so only the click events are counted.
        if (m.xmlData.find("TSRC_TSICON_CLICKED") == std::string::npos) continue;
        for (const char* s : {"OFFLINE", "BADGE", "NORMAL"}) {
            // The event travels escaped inside the envelope.
            if (m.xmlData.find(std::string("&gt;") + s + "&lt;/eventParam") != std::string::npos) states.push_back(s);
        }
    }
    EXPECT_EQ(states, (std::vector<std::string>{"OFFLINE", "BADGE", "NORMAL"}));

    const auto resets = h->sent("ResetPanelsNotificationIconState");
    // Three clicks give a single request, because only the one made on the badge asks for a reset.
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].xmlData, "2");
    EXPECT_TRUE(resets[0].isAsync);
    EXPECT_EQ(resets[0].targetID, "K3Container_BL");
}

TEST_F(StatusItemTest, TheBadgeStaysAfterItsClick) {
    NotificationIconData badge;
    badge.iconType = NotificationIconData::NotificationIconType::Badge;
    mainWindow->changeNotificationIcon(badge);
    UserActions::clickStatusItem(statusItem());
    EXPECT_EQ(controller->statusItemImageView()->imageName(), "tscicon_menu_bar_mac_badge");
    // The click only asks for the reset. Neither the image nor the remembered icon type changes
    // until changeNotificationIcon is called again.
    EXPECT_EQ(mainWindow->currentNotificationIcon(), NotificationIconData::NotificationIconType::Badge);
}

TEST_F(StatusItemTest, WhileTheTypeThreeWindowIsUpNeitherClickNorShowOpensTheContainer) {
    // Setting the flag is enough, without a sign-in window. The click and the direct showPopover
    // call are both tried, since each must respect it.
    context()->type3WindowShown = true;
    UserActions::clickStatusItem(statusItem());
    controller->showPopover();
    pump();
    EXPECT_EQ(controller->popover(), nullptr);
    EXPECT_FALSE(popoverShown());
}

TEST_F(StatusItemTest, AMouseDownInAnotherApplicationClosesThePopoverUnlessHidingIsDisabled) {
    UserActions::clickStatusItem(statusItem());
    pump();
    ASSERT_TRUE(popoverShown());
    // Disabling takes effect at once, unlike enabling.
    mainWindow->disableMainWindowToHide();
    UserActions::mouseDownInOtherApplication();
    pump();
    EXPECT_TRUE(popoverShown());
    EXPECT_TRUE(context()->windowVisible);

    mainWindow->enableMainWindowToHide();
    // The two steps lie on either side of the 500 ms delay: 400 is too early, and 400 + 200 = 600
    // is past it.
    advance(400);
    EXPECT_FALSE(controller->canMainWindowHide());  // the change comes half a second later
    advance(200);
    EXPECT_TRUE(controller->canMainWindowHide());
    // The right button must close the popover just as the default mouse-down does.
    UserActions::mouseDownInOtherApplication(EventType::RightMouseDown);
    pump();
    EXPECT_FALSE(popoverShown());
    EXPECT_FALSE(context()->windowVisible);
}

TEST_F(StatusItemTest, ADisableThatFollowsAnEnableWithinHalfASecondWins) {
    mainWindow->enableMainWindowToHide();
    advance(200);
    mainWindow->disableMainWindowToHide();
    // The enable is due at 500 ms and the disable comes at 200. Moving on to 1200 passes the due
    // time, so a leftover enable would show here.
    advance(1000);
    EXPECT_FALSE(controller->canMainWindowHide());
}

TEST_F(StatusItemTest, ADelayedEnableAfterTheModuleWentDoesNothing) {
    mainWindow->enableMainWindowToHide();
    // The delayed enable is still pending when the controller goes, and running it must not touch
    // the destroyed object. Only the global status bar and monitor counts are checked afterwards,
    // because the controller may no longer be used.
    HostBoundary::finalize();
    advance(600);
    EXPECT_TRUE(StatusBar::system().items().empty());
    EXPECT_EQ(EventMonitors::count(false), 0u);
}

TEST_F(StatusItemTest, AClickInsideTheActiveApplicationDoesNotCloseThePopoverByItself) {
    UserActions::clickStatusItem(statusItem());
    pump();
    ASSERT_TRUE(popoverShown());
    // The popover refuses a close request of this kind; it goes away through the item's click, the
    // outside-click monitor or the activation changes.
    EXPECT_FALSE(controller->popover()->performClose());
    EXPECT_TRUE(popoverShown());
}

TEST_F(StatusItemTest, DraggingThePopoverOffDetachesItIntoTheForegroundWindow) {
    UserActions::clickStatusItem(statusItem());
    pump();
    ASSERT_TRUE(popoverShown());
    Application::shared().clearActivityLog();
    ASSERT_TRUE(UserActions::dragPopoverOff(*controller->popover()));
    // Dragging sets the attach mode itself, whereas switchWindowState expects its caller to have
    // set it.
    EXPECT_EQ(context()->attachMode, 0);
    // The web UI shows its window variant.
    const auto pins = sentNow("PinToMenu");
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].targetID, "K3Container_UICore");
    EXPECT_NE(pins[0].xmlData.find("<isPin>false</isPin>"), std::string::npos) << pins[0].xmlData;
    EXPECT_EQ(controller->currentAppDisplayMode(), kAppDisplayModeWindow);
    EXPECT_EQ(controller->popover(), nullptr);
    EXPECT_EQ(controller->completeContentView()->window(), controller->window());
    // The window is already on screen before the delayed hide and unhide below, and must be there
    // again after them.
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(context()->windowVisible);
    advance(300);  // hide, foreground 0.1 s later, unhide and activate another 0.1 s later
    EXPECT_EQ(Application::shared().processType(), kProcessTransformToForeground);
    EXPECT_FALSE(Application::shared().isHidden());
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(controller->window()->isKeyWindow());
    // Keyboard input has to reach the web view without another click.
    EXPECT_EQ(controller->window()->firstResponder(), controller->htmlView());
}

TEST_F(StatusItemTest, TheAttachModeSwitchesToTheWindowAndBackToThePopover) {
    UserActions::clickStatusItem(statusItem());
    pump();
    ASSERT_TRUE(popoverShown());
    // The frame is kept from before the switch because it is the target of the animation and must
    // come through the whole round trip unchanged.
    const Rect saved = controller->originalWindowFrame();

    // Towards the window: the popover closes, the process becomes a foreground
    // application and the window grows from the status item.
    context()->attachMode = 0;
    // switchWindowState reads the attach mode, so the mode has to be set first.
    mainWindow->switchWindowState();
    EXPECT_EQ(controller->popover(), nullptr);
    EXPECT_EQ(controller->currentAppDisplayMode(), kAppDisplayModeWindow);
    // The switching state lasts until the animation has ended, not just until the call returns.
    EXPECT_TRUE(controller->isSwitching());
    advance(250);
    EXPECT_EQ(Application::shared().processType(), kProcessTransformToForeground);
    ASSERT_TRUE(controller->window()->isVisible());
    const auto& changes = controller->window()->frameChanges();
    // At least two changes are needed: one to place the window at its starting frame, and the
    // animated one that brings it to the saved frame.
    ASSERT_GE(changes.size(), 2u);
    EXPECT_TRUE(changes.back().animate);
    EXPECT_EQ(changes.back().frame, saved);
    advance(300);  // the animation ends
    EXPECT_FALSE(controller->isSwitching());
    EXPECT_TRUE(controller->window()->isKeyWindow());
    EXPECT_EQ(controller->window()->frame(), saved);

    // A click while the window is up and the application active hides the window.
    UserActions::clickStatusItem(statusItem());
    // Hiding and showing the window happens within the click, so no pump is needed here, unlike
    // with the popover.
    EXPECT_FALSE(controller->window()->isVisible());
    UserActions::clickStatusItem(statusItem());
    EXPECT_TRUE(controller->window()->isVisible());

    // Back to the menu bar: the window goes, the application hides as an agent,
    // nothing is shown until the next click.
    context()->attachMode = 1;
    mainWindow->switchWindowState();
    pump();
    EXPECT_EQ(controller->currentAppDisplayMode(), kAppDisplayModePopover);
    EXPECT_FALSE(controller->isSwitching());
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(Application::shared().isHidden());
    EXPECT_EQ(Application::shared().processType(), kProcessTransformToUIElement);
    EXPECT_EQ(controller->originalWindowFrame(), saved);
    EXPECT_FALSE(popoverShown());
    UserActions::clickStatusItem(statusItem());
    pump();
    EXPECT_TRUE(popoverShown());
    // The switch back left the application hidden, so the click has to unhide it as well as open
    // the popover.
    EXPECT_FALSE(Application::shared().isHidden());
}

TEST_F(StatusItemTest, TheWindowPreferenceAtStartUpOnlyMakesAForegroundApplication) {
    context()->attachMode = 0;
    mainWindow->switchWindowState();
    EXPECT_EQ(Application::shared().processType(), kProcessTransformToForeground);
    EXPECT_EQ(controller->currentAppDisplayMode(), kAppDisplayModeWindow);
    EXPECT_TRUE(controller->isSwitching());
    // This is longer than the whole switch in the test above, so an animation would have finished
    // by now.
    advance(1000);
    EXPECT_FALSE(controller->window()->isVisible());  // no animation without a popover
    EXPECT_TRUE(controller->isSwitching());
    mainWindow->showMainWindow();
    // With no animation to end the switch, showing the window is what ends it.
    EXPECT_FALSE(controller->isSwitching());
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(controller->window()->isKeyWindow());
}

TEST_F(StatusItemTest, ResigningActiveClosesThePopoverAndClearsTheWindowsFirstResponder) {
    UserActions::clickStatusItem(statusItem());
    pump();
    ASSERT_TRUE(popoverShown());
    // Losing activation treats the two modes differently: the popover closes, while the window
    // stays on screen and only gives up its first responder.
    UserActions::activateOtherApplication();
    EXPECT_FALSE(popoverShown());
    EXPECT_FALSE(context()->windowVisible);

    context()->attachMode = 0;
    mainWindow->switchWindowState();
    mainWindow->showMainWindow();
    // The first responder is set on purpose, so that finding it null afterwards is due to the loss
    // of activation.
    controller->window()->makeFirstResponder(controller->htmlView());
    UserActions::activateOtherApplication();
    EXPECT_EQ(controller->window()->firstResponder(), nullptr);
    EXPECT_TRUE(controller->window()->isVisible());
}

TEST_F(StatusItemTest, BecomingActiveShowsTheContainerUnlessShuttingDown) {
    context()->shuttingDown = true;
    Application::shared().activate();
    pump();
    EXPECT_EQ(controller->popover(), nullptr);
    // The application must be inactive again, or the second activate would be no change and
    // trigger nothing.
    Application::shared().deactivate();

    context()->shuttingDown = false;
    Application::shared().activate();
    pump();
    EXPECT_TRUE(popoverShown());
    EXPECT_EQ(controller->window()->alphaValue(), 1.0);
}

TEST_F(StatusItemTest, BecomingActiveWithAnUpdateAsksOnceWhenTheContainerWasShown) {
    context()->updateAvailable = true;
    Application::shared().activate();
    pump();
    // Activation alone does not ask, although an update is available: the container must first
    // have been shown at the user's request.
    EXPECT_FALSE(context()->updateDialogShown);  // never shown at the user's request yet
    Application::shared().deactivate();

    // The click activates the application, which then asks.
    const uint64_t before = ModalSessions::sessionsStarted();
    auto script = std::make_shared<ModalScript>();
    script->pressButton(0);
    {
        // The responder must be in place before the click, because the modal session needs its
        // answer while it runs. It ends with the block, so no answer is prepared for a second
        // dialog.
        ScopedModalResponder responder(script);
        UserActions::clickStatusItem(statusItem());
        pump();
    }
    EXPECT_EQ(ModalSessions::sessionsStarted(), before + 1);
    EXPECT_TRUE(context()->updateDialogShown);
    EXPECT_EQ(sentNow("OnUpdateConfirmation").size(), 1u);
    // The error-list window that the update dialog replaces exists, closed.
    ASSERT_NE(K3UnifiedErrorListWindowController::currentUnifiedErrorListWindowControllerWithData(), nullptr);
    EXPECT_FALSE(K3UnifiedErrorListWindowController::currentUnifiedErrorListWindowControllerWithData()->window()->isVisible());

    Application::shared().deactivate();
    Application::shared().activate();
    pump();
    // The dialog counts as shown, so this activation starts no session and opens the popover as
    // usual.
    EXPECT_EQ(ModalSessions::sessionsStarted(), before + 1);
    EXPECT_TRUE(popoverShown());
}

TEST_F(StatusItemTest, AfterASpaceChangeThePopoverIsDroppedAndActivationWaitsForAnotherWindow) {
    UserActions::clickStatusItem(statusItem());
    pump();
    ASSERT_TRUE(popoverShown());
    UserActions::switchSpace();
    // The popover is gone as soon as the space changes, without a pump.
    EXPECT_EQ(controller->popover(), nullptr);
    EXPECT_EQ(controller->anchorWindow(), nullptr);
    // Nothing is shown, so nothing claims to be.
    EXPECT_FALSE(context()->windowVisible);
    EXPECT_FALSE(controller->statusItemBGView()->isHighlighted());

    Application::shared().deactivate();
    // Activation normally opens the popover, but after a space change it holds back until another
    // window is on screen. A click is an explicit request and is not held back.
    Application::shared().activate();
    pump();
    EXPECT_FALSE(popoverShown());  // the application has no other window on screen

    UserActions::clickStatusItem(statusItem());
    pump();
    EXPECT_TRUE(popoverShown());
}

TEST_F(StatusItemTest, AScreenChangeDropsThePopoverAndResizesTheWindow) {
    UserActions::clickStatusItem(statusItem());
    pump();
    ASSERT_TRUE(popoverShown());
    Screen::setScreens({Screen::withFrame(makeRect(0, 0, 1280, 722))});
    EXPECT_EQ(controller->popover(), nullptr);
    EXPECT_FALSE(context()->windowVisible);

    context()->attachMode = 0;
    mainWindow->switchWindowState();
    mainWindow->showMainWindow();
    // No pump has run since the first screen change, and the size mode is still 0.
    EXPECT_EQ(context()->windowSizeMode, 0);
    Screen::setScreens({Screen::withFrame(makeRect(0, 0, 1280, 722))});
    EXPECT_EQ(context()->windowSizeMode, 0);  // resized on a later pass
    pump();
    EXPECT_EQ(context()->windowSizeMode, 1);
    // On this 722 high screen the content must end up 659 high.
    EXPECT_EQ(controller->completeContentView()->frame().size.height, 700 - 41);
}

TEST_F(StatusItemTest, ClosingTheWindowHidesTheApplication) {
    context()->attachMode = 0;
    mainWindow->switchWindowState();
    mainWindow->showMainWindow();
    ASSERT_TRUE(context()->windowVisible);
    ASSERT_TRUE(UserActions::closeWindow(*controller->window()));
    EXPECT_FALSE(context()->windowVisible);
    // Closing hides the whole application and does not end it, so the status item can bring it
    // back.
    EXPECT_TRUE(Application::shared().isHidden());
}

TEST_F(StatusItemTest, HidingClosesThePopoverAndTheSettingsMenu) {
    UserActions::clickStatusItem(statusItem());
    pump();
    controller->windowCtxMenu()->open();
    mainWindow->hideMainWindow();
    // Both are gone when hideMainWindow returns; nothing is left for a later pass.
    EXPECT_FALSE(controller->windowCtxMenu()->isOpen());
    EXPECT_FALSE(popoverShown());
}

TEST_F(StatusItemTest, RemovingTheTrayIconIsForGood) {
    // Asking for the icon while it is already there changes nothing.
    mainWindow->showTrayNotificationIcon(true);
    EXPECT_TRUE(statusItem().isInStatusBar());
    mainWindow->showTrayNotificationIcon(false);
    EXPECT_FALSE(statusItem().isInStatusBar());
    EXPECT_TRUE(StatusBar::system().items().empty());
    // Once removed, the icon does not return on request. The status item object itself still
    // exists and can be asked, but it stays out of the bar.
    mainWindow->showTrayNotificationIcon(true);
    EXPECT_FALSE(statusItem().isInStatusBar());
}

TEST_F(StatusItemTest, QuitTerminatesTheApplication) {
    // The text passed in does not have to be a known message; the call results in exactly one
    // terminate request.
    mainWindow->quit("<anything/>");
    EXPECT_EQ(Application::shared().terminateRequests(), 1);
}

} // namespace
} // namespace k3test
