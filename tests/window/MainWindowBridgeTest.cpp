// The main window's own operations: the dock badge, the Finder sidebar item
// of the asset folder, and the type-3 sign-in window.
#include "WindowControllerFixture.h"

#include "dialogs/DockData.h"
#include "platform/Favorites.h"
#include "platform/Folders.h"
#include "platform/SystemLog.h"
#include "platform/UserActions.h"
#include "platform/Workspace.h"
#include "window/IDXType3WindowController.h"
#include "window/KORImageView.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace k3platform;
namespace fs = std::filesystem;

namespace k3test {
namespace {

using DockTest = WindowControllerTest;

// The rows run one after another on the same dock tile, so the empty label expected after "7"
// proves that an old badge is taken away and not just left unset. A count of 0 with showCount on
// still gives "0", while a count of 5 with it off gives nothing.
TEST_F(DockTest, TheBadgeIsSetAndCleared) {
    struct Case {
        bool showCount;
        int count;
        std::string badge;
    };
    for (const Case& c : std::vector<Case>{{true, 7, "7"}, {false, 5, ""}, {true, 0, "0"}, {false, 0, ""}}) {
        DockData dock;
        dock.showCount = c.showCount;
        dock.count = c.count;
        mainWindow->UpdateDock(dock);
        EXPECT_EQ(Application::shared().dockTile().badgeLabel(), c.badge) << c.showCount << " " << c.count;
    }
    // Dock updates must leave the menu bar icon alone; it keeps the image it had at creation.
    EXPECT_EQ(controller->statusItemImageView()->imageName(), "tscicon_menu_bar_mac_offline");
}

// The host application is a bundle with an identifier, and the home folder a temporary one.
struct SidebarTest : WindowControllerTest {
    std::string assetFolder;
    std::string bookmarks;

    // Lays out just enough of a bundle for the identifier to be found from the executable's path:
    // an empty host file and an Info.plist one folder above it. The identifier in the plist and
    // the folder name inside assetFolder must stay the same text, or the expected paths no longer
    // match.
    void beforeCreate() override {
        const fs::path app = h->path("Host.app");
        fs::create_directories(app / "Contents/MacOS");
        std::ofstream(app / "Contents/MacOS/host") << "";
        std::ofstream(app / "Contents/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>com.orbel.host</string></dict></plist>\n";
        settings().mainExecutable = (app / "Contents/MacOS/host").string();
        assetFolder = homeFolder() + "/.local/share/com.orbel.host/OXM Assets";
        bookmarks = homeFolder() + "/.config/gtk-3.0/bookmarks";
        // The tests compare the whole log, so a line left from the setup would break them.
        clearSystemLog();
    }
    // A missing or unreadable file gives an empty list, just like an empty file.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(bookmarks);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

TEST_F(SidebarTest, TheAssetFolderIsAddedOnceAndRemovedAgain) {
    EXPECT_EQ(UIMacContainerMainWindow::appSupportDirectory(), homeFolder() + "/.local/share/com.orbel.host");
    fs::create_directories(fs::path(bookmarks).parent_path());
    std::ofstream(bookmarks) << "file:///srv/projects Projects\nsftp://example.org/share\n";

    const std::string url = Workspace::fileURL(assetFolder);
    EXPECT_NE(url.find("OXM%20Assets"), std::string::npos);
    mainWindow->createSidebarIcon();
    // The second call adds no line to the file but still logs "added finder item", which is why
    // the log below holds that text twice.
    mainWindow->createSidebarIcon();
    EXPECT_EQ(lines(), (std::vector<std::string>{"file:///srv/projects Projects", "sftp://example.org/share", url}));
    EXPECT_FALSE(fs::exists(assetFolder));  // the folder itself is not made here

    mainWindow->removeSidebarIcon();
    EXPECT_EQ(lines(), (std::vector<std::string>{"file:///srv/projects Projects", "sftp://example.org/share"}));
    // Removal logs the file entries it looks at, without their labels, and then the one it
    // removes. The sftp entry is kept and does not appear in the log.
    EXPECT_EQ(systemLogLines(),
              (std::vector<std::string>{"added finder item: " + url, "added finder item: " + url,
                                        "sidebar item: file:///srv/projects", "sidebar item: " + url,
                                        "removing sidebar item: " + url}));
}

TEST_F(SidebarTest, EveryEntryOfTheFolderIsRemovedAlsoWhenWrittenAnotherWay) {
    const std::string url = Workspace::fileURL(assetFolder);
    fs::create_directories(fs::path(bookmarks).parent_path());
    // The same folder is written twice, once plainly and once with a trailing slash and a label.
    // Both must go, so the match is on the folder meant and not on the text of the line. Nothing
    // was added beforehand: removal works on whatever the file holds.
    std::ofstream(bookmarks) << url << "\nfile:///srv/other\n" << url << "/ Assets\n";
    mainWindow->removeSidebarIcon();
    EXPECT_EQ(lines(), (std::vector<std::string>{"file:///srv/other"}));
}

TEST_F(SidebarTest, FailuresLeaveTheListAsItWasAndAreLogged) {
    // The bookmarks "file" is a folder: nothing can be written.
    fs::create_directories(bookmarks);
    mainWindow->createSidebarIcon();
    const std::string url = Workspace::fileURL(assetFolder);
    EXPECT_EQ(systemLogLines(), (std::vector<std::string>{"adding finder item failed: " + url}));
    // A failed write must not replace what stands at the path.
    EXPECT_TRUE(fs::is_directory(bookmarks));

    // The settings folder lies under a regular file: there is no list at all.
    fs::remove_all(homeFolder() + "/.config");
    // With a regular file in its place, no path below .config can exist or be created. The real
    // folder made above has to be removed first.
    std::ofstream(homeFolder() + "/.config") << "";
    clearSystemLog();
    mainWindow->createSidebarIcon();
    mainWindow->removeSidebarIcon();
    // Two calls leave one line in total, so only one of them reports the missing list.
    EXPECT_EQ(systemLogLines(), (std::vector<std::string>{"Unable to retrieve finder items."}));
}

TEST_F(SidebarTest, WithoutAnApplicationSupportFolderNothingHappens) {
    // The empty directory name stops both calls early: unlike the failures above, this case logs
    // nothing and creates no bookmarks file.
    std::ofstream(homeFolder() + "/.local") << "";  // Application Support cannot be made
    EXPECT_EQ(UIMacContainerMainWindow::appSupportDirectory(), "");
    mainWindow->createSidebarIcon();
    mainWindow->removeSidebarIcon();
    EXPECT_TRUE(systemLogLines().empty());
    EXPECT_FALSE(fs::exists(bookmarks));
}

TEST(WorkspaceIcons, FolderIconsAreRecordedForExistingFiles) {
    // The process number in the name keeps parallel runs out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("k3-icon-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The icon is set with a trailing slash and read back without one, so both spellings must lead
    // to the same record.
    EXPECT_TRUE(Workspace::setIconForFile("/bundle/Resources/OXMFolder.icns", folder.string() + "/"));
    EXPECT_EQ(Workspace::iconForFile(folder.string()), "/bundle/Resources/OXMFolder.icns");
    EXPECT_FALSE(Workspace::setIconForFile("/x.icns", (folder / "missing").string()));
    EXPECT_EQ(Workspace::iconForFile((folder / "missing").string()), "");
    // The records outlive the call that made them, so they are dropped here before the folder
    // goes.
    Workspace::reset();
    EXPECT_EQ(Workspace::iconForFile(folder.string()), "");
    fs::remove_all(folder);
}

using Type3WindowTest = WindowControllerTest;

TEST_F(Type3WindowTest, TheSignInWindowReplacesTheContainerUntilItIsHidden) {
    UserActions::clickStatusItem(statusItem());
    pump();
    // The popover and the settings menu are both opened first, so that creating the sign-in window
    // has something to close.
    controller->windowCtxMenu()->open();
    ASSERT_TRUE(controller->popover() && controller->popover()->isShown());

    mainWindow->createType3Window();
    EXPECT_TRUE(context()->type3WindowShown);
    EXPECT_FALSE(controller->popover() && controller->popover()->isShown());
    EXPECT_FALSE(controller->windowCtxMenu()->isOpen());
    IDXType3WindowController* type3 = mainWindow->type3WindowController();
    ASSERT_NE(type3, nullptr);
    Window* window = type3->window();
    EXPECT_EQ(window->delegate(), type3);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    // The interface hands the view out as void*, so the cast must name the type it was stored as.
    View* view = static_cast<View*>(mainWindow->getType3WindowViewPtr());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->window(), window);

    mainWindow->setType3SignInWindowTitle("Sign in");
    mainWindow->showType3SignInView();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->title(), "Sign in");
    // The flag is still set, so this click must not open the popover beside the sign-in window.
    UserActions::clickStatusItem(statusItem());
    pump();
    EXPECT_FALSE(controller->popover() && controller->popover()->isShown());

    mainWindow->hideType3SignInView();
    EXPECT_FALSE(context()->type3WindowShown);
    // Hiding drops the controller, so type3 and window must not be used from here on; the last
    // check asks for the key window instead.
    EXPECT_EQ(mainWindow->type3WindowController(), nullptr);
    EXPECT_EQ(Window::keyWindow() == nullptr || Window::keyWindow()->title() != "Sign in", true);
}

TEST_F(Type3WindowTest, ShowingNeedsTheFlagAndTheViewIsMadeOnce) {
    mainWindow->createType3Window();
    void* view = mainWindow->getType3WindowViewPtr();
    // The flag is cleared by hand while the window still exists, which shows that showing depends
    // on the flag and not on the window.
    context()->type3WindowShown = false;
    mainWindow->showType3SignInView();
    EXPECT_FALSE(mainWindow->type3WindowController()->window()->isVisible());

    mainWindow->createType3Window();
    // The view survives a second create, so a pointer obtained earlier stays the right one.
    EXPECT_EQ(mainWindow->getType3WindowViewPtr(), view);
}

TEST_F(Type3WindowTest, ANewSignInWindowTakesTheEarlierOneOffTheScreenQuietly) {
    mainWindow->createType3Window();
    mainWindow->showType3SignInView();
    Window* first = mainWindow->type3WindowController()->window();
    ASSERT_TRUE(first->isVisible());
    mainWindow->createType3Window();
    // The first window may already be destroyed, so isLive has to be asked before the pointer is
    // used.
    EXPECT_FALSE(isLive(first) && first->isVisible());
    EXPECT_TRUE(context()->type3WindowShown);  // the earlier window's close reactions did not run
}

TEST_F(Type3WindowTest, ClosingTheSignInWindowBringsTheContainerBack) {
    mainWindow->createType3Window();
    mainWindow->showType3SignInView();
    ASSERT_TRUE(UserActions::closeWindow(*mainWindow->type3WindowController()->window()));
    EXPECT_FALSE(context()->type3WindowShown);
    // The flag falls at once, but the popover comes back on a later pass. It was never open in
    // this test, so closing the window alone brings it up.
    pump();
    EXPECT_TRUE(controller->popover() && controller->popover()->isShown());
}

} // namespace
} // namespace k3test
