// The status item's state icon, the keyboard shortcuts, the window's size from
// the screen and the folder picker.
#include "WindowControllerFixture.h"

#include "kit/KORColoredView.h"
#include "dialogs/DockData.h"
#include "platform/Graphics.h"
#include "platform/ModalScript.h"
#include "platform/OpenPanel.h"
#include "platform/UserActions.h"
#include "window/KORImageView.h"
#include "window/RQProcessInfoAdditions.h"

#include <filesystem>

using namespace k3platform;
namespace fs = std::filesystem;

namespace k3test {
namespace {

using IconTest = WindowControllerTest;

// Only iconType is set; the other fields keep the defaults of NotificationIconData. The cast lets
// a test pass a number that has no state image of its own, such as 9.
NotificationIconData iconOf(int type) {
    NotificationIconData icon;
    icon.iconType = static_cast<NotificationIconData::NotificationIconType>(type);
    return icon;
}

// One controller goes through all the rows in turn, so each row is a change from the state before
// it. That matters because a change to the current state is ignored. The controller starts at 4,
// so the first row, 0, is already a real change.
TEST_F(IconTest, TheImageNameFollowsEveryIconState) {
    // 9 stands for a value without an image of its own: it shows the normal icon, yet
    // currentNotificationIcon still gives back 9. The second 1 at the end checks that a state used
    // before can be entered again.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "tscicon_menu_bar_mac_sync"},       {1, "tscicon_menu_bar_mac_syncerror"},
        {2, "tscicon_menu_bar_mac_badge"},      {3, "tscicon_menu_bar_mac_syncpaused"},
        {4, "tscicon_menu_bar_mac_offline"},    {5, "tscicon_menu_bar_mac_normal"},
        {9, "tscicon_menu_bar_mac_normal"},     {1, "tscicon_menu_bar_mac_syncerror"},
    };
    for (const auto& [type, image] : cases) {
        NotificationIconData icon = iconOf(type);
        mainWindow->changeNotificationIcon(icon);
        EXPECT_EQ(controller->statusItemImageView()->imageName(), image) << type;
        // No dark appearance is set in this test, so the shown name and the base name agree. In a
        // dark menu bar the shown name gains the suffix "_dark".
        EXPECT_EQ(controller->statusItemImageView()->baseImageName(), image) << type;
        EXPECT_EQ(static_cast<int>(mainWindow->currentNotificationIcon()), type);
        // Every state's image, light and dark, is in the bundle.
        EXPECT_TRUE(Image::named(image)) << image;
        EXPECT_TRUE(Image::named(image + "_dark")) << image;
    }
}

TEST_F(IconTest, AStateWhoseImageIsMissingShowsTheNormalIcon) {
    // The folder holds the normal image alone, so the lookup for state 0 finds no sync image and
    // falls back to the normal one. The fallback touches the picture only: the stored state is
    // still Sync.
    const fs::path images = h->path("images");
    fs::create_directories(images);
    fs::copy_file(std::string(K3_BUNDLE_DIR) + "/Contents/Resources/tscicon_menu_bar_mac_normal.png",
                  images / "tscicon_menu_bar_mac_normal.png");
    // This has to come before the state change, or the sync image would be found in the bundle's
    // own resources.
    ImageCatalog::setResourceFolder(images.string());
    NotificationIconData icon = iconOf(0);
    mainWindow->changeNotificationIcon(icon);
    EXPECT_EQ(controller->statusItemImageView()->imageName(), "tscicon_menu_bar_mac_normal");
    EXPECT_EQ(mainWindow->currentNotificationIcon(), NotificationIconData::NotificationIconType::Sync);
}

TEST_F(IconTest, AChangeToTheCurrentStateChangesNothingNotEvenTheStoredFlag) {
    controller->_updateStatusBarIconWithType(4, true);  // the current state: the flag is not stored
    // 1 differs from the current 4, so this call goes through even though the call before it was
    // dropped.
    controller->_updateStatusBarIconWithType(1, false);
    EXPECT_EQ(controller->statusItemImageView()->imageName(), "tscicon_menu_bar_mac_syncerror");
    // The dock count leaves the icon as it is.
    DockData dock;
    dock.showCount = true;
    dock.count = 3;
    mainWindow->UpdateDock(dock);
    EXPECT_EQ(controller->statusItemImageView()->imageName(), "tscicon_menu_bar_mac_syncerror");
    EXPECT_EQ(controller->currentNotificationIcon(), 1);
}

TEST_F(IconTest, ADarkMenuBarDrawsTheDarkVariantOnTenTenAndLater) {
    NotificationIconData icon = iconOf(1);
    mainWindow->changeNotificationIcon(icon);
    // The same view is drawn again and again below, and its dark or light answer carries over from
    // one display to the next. The name is read only after a display call, because drawing is what
    // picks the variant.
    KORImageView& view = *controller->statusItemImageView();
    GraphicsContext ctx;
    Application::shared().setEffectiveAppearanceName("NSAppearanceNameVibrantDark");
    view.display(ctx);
    EXPECT_EQ(view.imageName(), "tscicon_menu_bar_mac_syncerror_dark");
    Application::shared().setEffectiveAppearanceName("NSAppearanceNameAqua");
    view.display(ctx);
    EXPECT_EQ(view.imageName(), "tscicon_menu_bar_mac_syncerror");

    // Later major versions are later whatever their minor version.
    for (const char* later : {"11.0.1", "12.6.0"}) {
        // Both versions have a minor number below 10, so a check of the minor number alone would
        // turn them down. Each round ends in the light appearance, which makes the dark name in
        // the next round a real change.
        settings().systemVersion = later;
        Application::shared().setEffectiveAppearanceName("NSAppearanceNameVibrantDark");
        view.display(ctx);
        EXPECT_EQ(view.imageName(), "tscicon_menu_bar_mac_syncerror_dark") << later;
        Application::shared().setEffectiveAppearanceName("NSAppearanceNameAqua");
        view.display(ctx);
        EXPECT_EQ(view.imageName(), "tscicon_menu_bar_mac_syncerror") << later;
    }

    // Older systems keep the last answer.
    settings().systemVersion = "10.9.5";
    // The last drawing above was light, so the kept answer is light, and a dark appearance no
    // longer alters it.
    Application::shared().setEffectiveAppearanceName("NSAppearanceNameVibrantDark");
    view.display(ctx);
    EXPECT_FALSE(view.isDark());
    EXPECT_EQ(view.imageName(), "tscicon_menu_bar_mac_syncerror");
}

TEST_F(IconTest, ADarkMenuBarWithoutADarkImageKeepsTheLightOne) {
    // The light sync image is copied here, so the fallback to the normal icon plays no part. Only
    // its "_dark" partner is absent, and the view then stays with the light name.
    const fs::path images = h->path("images");
    fs::create_directories(images);
    fs::copy_file(std::string(K3_BUNDLE_DIR) + "/Contents/Resources/tscicon_menu_bar_mac_sync.png",
                  images / "tscicon_menu_bar_mac_sync.png");
    ImageCatalog::setResourceFolder(images.string());
    NotificationIconData icon = iconOf(0);
    mainWindow->changeNotificationIcon(icon);
    Application::shared().setEffectiveAppearanceName("NSAppearanceNameVibrantDark");
    GraphicsContext ctx;
    controller->statusItemImageView()->display(ctx);
    EXPECT_EQ(controller->statusItemImageView()->imageName(), "tscicon_menu_bar_mac_sync");
}

using ShortcutTest = WindowControllerTest;

TEST_F(ShortcutTest, CommandOptionKeysAreSwallowedAndSendTheirMessages) {
    struct Case {
        uint16_t keyCode;
        std::string message;
        std::string target;
    };
    const std::vector<Case> cases = {
        {12, "ForceQuit", "K3Container_BL"},
        {15, "ShowReLaunchDialog", "K3Container_UINative"},
        {1, "ApplyStageRedirection", "K3Container_BL"},
        {35, "RevertStageRedirection", "K3Container_BL"},
    };
    for (const Case& c : cases) {
        // pressKey returns false when a monitor has swallowed the key, so it goes no further. Each
        // row has its own message name, so the count of one below belongs to this key press.
        EXPECT_FALSE(UserActions::pressKey(c.keyCode, kCommandKeyMask | kOptionKeyMask)) << c.message;
        const auto sent = sentNow(c.message);
        ASSERT_EQ(sent.size(), 1u) << c.message;
        EXPECT_EQ(sent[0].targetID, c.target);
        EXPECT_EQ(sent[0].targetVersion, "1.0");
        EXPECT_EQ(sent[0].xmlData, "");
        EXPECT_TRUE(sent[0].isAsync);
        if (c.message == "ShowReLaunchDialog") {
            EXPECT_TRUE(sent[0].mainThread);
            EXPECT_EQ(sent[0].targetInstanceID, "");
        }
    }
}

TEST_F(ShortcutTest, OtherModifiersAreNotTestedButBothCommandAndOptionAreNeeded) {
    EXPECT_FALSE(UserActions::pressKey(12, kCommandKeyMask | kOptionKeyMask | kShiftKeyMask));
    EXPECT_EQ(sentNow("ForceQuit").size(), 1u);
    // True means that the key was passed on. Each modifier alone is too little, and key code 13
    // with both modifiers is not one of the shortcuts.
    EXPECT_TRUE(UserActions::pressKey(12, kCommandKeyMask));
    EXPECT_TRUE(UserActions::pressKey(12, kOptionKeyMask));
    EXPECT_TRUE(UserActions::pressKey(13, kCommandKeyMask | kOptionKeyMask));
    // The one message is still that of the first press: the three presses since then added none,
    // and reading the list with sentNow does not empty it.
    EXPECT_EQ(sentNow("ForceQuit").size(), 1u);
}

TEST_F(ShortcutTest, ASmartMagnifyNeverReachesTheWebView) {
    // False means that the event was swallowed. The mouse click after it shows that other events
    // still get through.
    EXPECT_FALSE(EventMonitors::dispatchLocal(Event::mouse(EventType::SmartMagnify, {5, 5})));
    EXPECT_TRUE(EventMonitors::dispatchLocal(Event::mouse(EventType::LeftMouseDown, {5, 5})));
}

// --- sizing ------------------------------------------------------------------------

struct SizingCase {
    double visibleHeight;  // < 0: no screen at all
    std::string version;
    // 1 up to and including a visible height of 800, and also when there is no screen; 0 from 801
    // on.
    int sizeMode;
    // Height of the window's content area. With full size content it takes in 22 more points, as
    // in 658 + 22.
    double contentHeight;
    // One more than the content height without those 22 points: 658 gives 659.
    double completeHeight;
    bool fullSizeContent;
};

class SizingTest : public WindowControllerTest, public ::testing::WithParamInterface<SizingCase> {
    // Runs before the controller is created. The version and the screens must be in place by then,
    // since the window gets its style and size from them at creation.
    void beforeCreate() override {
        settings().systemVersion = GetParam().version;
        if (GetParam().visibleHeight < 0) {
            Screen::setScreens({});
        } else {
            // The frame is made 22 taller than the visible height wanted, to leave room for the
            // menu bar: 700 needs a frame of 722.
            Screen::setScreens({Screen::withFrame(makeRect(0, 0, 1440, GetParam().visibleHeight + 22))});
        }
    }
};

TEST_P(SizingTest, TheHeightsFollowTheVisibleFrame) {
    const SizingCase& c = GetParam();
    Window& window = *controller->window();
    EXPECT_EQ(context()->windowSizeMode, c.sizeMode);
    EXPECT_EQ((window.styleMask() & kWindowStyleFullSizeContentView) != 0, c.fullSizeContent);
    EXPECT_EQ(window.contentRectForFrameRect(window.frame()).size.height, c.contentHeight);
    EXPECT_EQ(controller->completeContentView()->frame().size.height, c.completeHeight);
    EXPECT_EQ(controller->completeContentView()->autoresizingMask(), kViewWidthSizable | kViewHeightSizable);
    EXPECT_EQ(controller->originalWindowFrame(), window.frame());
}

// In mode 1 the height is the visible height less 42: 700 gives 658 and 800 gives 758. At 801 the
// mode turns to 0 and the height stays at 758, not 759. Without a screen the visible height counts
// as 0, which gives -42 and, for the complete view, -41.
INSTANTIATE_TEST_SUITE_P(Screens, SizingTest,
                         ::testing::Values(SizingCase{700, "10.13.6", 1, 658 + 22, 659, true},
                                           SizingCase{800, "10.13.6", 1, 758 + 22, 759, true},
                                           SizingCase{801, "10.13.6", 0, 758 + 22, 759, true},
                                           SizingCase{801, "10.9.5", 0, 758, 759, false},
                                           // 10.10 or later compares (major, minor) as a pair.
                                           SizingCase{801, "10.10.0", 0, 758 + 22, 759, true},
                                           SizingCase{801, "11.0.1", 0, 758 + 22, 759, true},
                                           SizingCase{700, "11.0.1", 1, 658 + 22, 659, true},
                                           SizingCase{801, "12.6.0", 0, 758 + 22, 759, true},
                                           SizingCase{801, "9.12.0", 0, 758, 759, false},
                                           SizingCase{-1, "10.13.6", 1, -42 + 22, -41, true}));

TEST(SystemVersion, ComparisonLooksOnlyAtTheGivenComponents) {
    struct Case {
        std::string system;
        std::string given;
        int expected;
    };
    // "10.10.5" equals "10.10" because the third component is not given, and an empty string gives
    // nothing to compare, so the result is 0. Components compare as numbers: 9 is below 10, though
    // as text "9" would sort after "10".
    const std::vector<Case> cases = {
        {"10.10.5", "10.10", 0}, {"10.9.5", "10.10", -1}, {"10.11.0", "10.10", 1},
        {"10.15.7", "", 0},      {"11.0.0", "10.10", 1},  {"10.10.5", "10.10.6", -1},
    };
    for (const Case& c : cases) {
        settings().systemVersion = c.system;
        EXPECT_EQ(RQProcessInfoAdditions::compareWithSystemVersion(c.given), c.expected) << c.system << " " << c.given;
    }
    settings().systemVersion = "10.13.6";
    EXPECT_EQ(RQProcessInfoAdditions::systemVersion(), "10.13.6");
    EXPECT_FALSE(RQProcessInfoAdditions::cpuType().empty());
    // The settings are shared and this test has no fixture to restore them, so without the reset
    // 10.13.6 would stay in force for later tests.
    resetSettings();
}

// --- folder picker ----------------------------------------------------------------------

using FolderPickerTest = WindowControllerTest;

TEST_F(FolderPickerTest, InPopoverModeThePanelIsApplicationModal) {
    // The script answers the panels in the order of its entries: the first dialog uses up the look
    // at the panel and the chosen folder, the second the cancel. It is filled beforehand because
    // showFileOpenDialog returns only once its panel has been answered.
    auto script = std::make_shared<ModalScript>();
    script->step(
        [](ModalSession& s) {
            auto* panel = dynamic_cast<OpenPanel*>(s.subject);
            ASSERT_NE(panel, nullptr);
            EXPECT_TRUE(panel->canChooseDirectories());
            EXPECT_FALSE(panel->canChooseFiles());
            EXPECT_TRUE(panel->canCreateDirectories());
            EXPECT_FALSE(panel->allowsMultipleSelection());
            // No sheet parent means that the panel runs for the whole application and hangs on no
            // window.
            EXPECT_EQ(panel->sheetParent(), nullptr);
        },
        "look at the panel");
    script->pickFolder("/srv/assets");
    script->cancelPanel();
    ScopedModalResponder responder(script);
    EXPECT_EQ(mainWindow->showFileOpenDialog(), "/srv/assets");
    // A cancelled panel is reported as an empty path.
    EXPECT_EQ(mainWindow->showFileOpenDialog(), "");
}

TEST_F(FolderPickerTest, InWindowModeThePanelIsASheetOnTheContainerWindow) {
    // The mode is set first, then applied by the switch, and the window is shown last, so that
    // there is a visible window for the sheet to hang on.
    context()->attachMode = 0;
    mainWindow->switchWindowState();
    mainWindow->showMainWindow();
    Window* container = controller->window();
    auto script = std::make_shared<ModalScript>();
    script->step([container](ModalSession& s) { EXPECT_EQ(static_cast<Window*>(s.window)->sheetParent(), container); },
                 "the sheet's parent");
    script->pickFolder("/srv/window assets");
    script->cancelPanel();
    ScopedModalResponder responder(script);
    EXPECT_EQ(mainWindow->showFileOpenDialog(), "/srv/window assets");
    // The sheet must be off the window again once the dialog returns, since the next call puts up
    // another one.
    EXPECT_EQ(container->attachedSheet(), nullptr);
    EXPECT_EQ(mainWindow->showFileOpenDialog(), "");
}

} // namespace
} // namespace k3test
