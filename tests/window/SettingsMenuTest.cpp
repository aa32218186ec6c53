// The settings menu as the user opens it: the panels' menus from the
// business-logic applet and the container's own items, numbered, separated and
// enabled on the window system's menu, and a chosen item's message reaching
// the applet that contributed it.
#include "UIManagerFixture.h"

#include "core/MessageObject.h"
#include "platform/Menu.h"
#include "preferences/UserProfileData.h"
#include "utils/ProcessUtils.h"
#include "window/SettingsMenu.h"
#include "window/UniversalSettingsMenuHandler.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

using k3platform::Menu;
using k3platform::MenuItem;

constexpr const char* kServiceName = "Orbel Desktop Service";

// Two panels' contributions: panel A with a submenu, panel B with a disabled
// entry, an entry disabled in the wrong letter case, and a title that looks like markup.
const char* kPanelMenus =
    "<PanelMenuLists>"
    "<PanelMenus><PanelMenuItemList><id>PanelA_BL</id><version>2.0</version><instanceId>IA</instanceId>"
    "<menuItemList>"
    "<menuitem><context>SYNC_NOW</context><displayText>Sync now</displayText><order>1</order></menuitem>"
    "<menuitem><context>MORE</context><displayText>More</displayText><menuItemList>"
    "<menuitem><context><page id=\"7\">details</page></context>"
    "<displayText>Details &lt;b&gt;&amp; more</displayText></menuitem>"
    "</menuItemList></menuitem>"
    "</menuItemList></PanelMenuItemList></PanelMenus>"
    "<PanelMenus><PanelMenuItemList><id>PanelB_BL</id><version>1.0</version><instanceId>IB</instanceId>"
    "<menuItemList>"
    "<menuitem><context>OPEN_B</context><displayText>Open B</displayText><enabled>false</enabled></menuitem>"
    "<menuitem><context>PAUSE_B</context><displayText>Pause B</displayText><enabled>FALSE</enabled></menuitem>"
    "</menuItemList></PanelMenuItemList></PanelMenus>"
    "</PanelMenuLists>";

// The window's settings menu: a fixed first item, filled by the model each time it opens.
struct SettingsMenu : k3platform::MenuDelegate {
    std::shared_ptr<Menu> menu = std::make_shared<Menu>("windowCtxMenu");
    SettingsMenu() {
        menu->addItem("Signed in");
        menu->setDelegate(this);
    }
    ~SettingsMenu() override { menu->setDelegate(nullptr); }
    void menuNeedsUpdate(Menu& m) override {
        refreshSettingsMenu(m, [](MenuItem& item) { settingsMenuItemClicked(item); });
    }
    // "title#tag" per item, "-" for a separator, "title>" for a submenu.
    static std::vector<std::string> shape(const Menu& m) {
        std::vector<std::string> out;
        for (const auto& item : m.items()) {
            if (item->isSeparatorItem()) {
                out.push_back("-");
            } else if (item->submenu()) {
                out.push_back(item->title() + ">");
            } else {
                out.push_back(item->title() + "#" + std::to_string(item->tag()) + (item->isEnabled() ? "" : " off"));
            }
        }
        return out;
    }
};

// A harmless program under the desktop service's name, alive only while the
// menu is built (other tests of the machine count and end that name too).
class FakeService {
public:
    explicit FakeService(const std::string& folder) {
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + kServiceName;
        std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing);
        std::string name = kServiceName, seconds = "30";
        char* argv[] = {name.data(), seconds.data(), nullptr};
        if (posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) m_pid = -1;
        for (int i = 0; i < 200 && m_pid > 0; ++i) {
            if (BrennUtils::ProcessUtils::GetProcessInstancesCount(kServiceName, false, "") > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FakeService() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

struct SettingsMenuTest : k3test::UIManagerTest {
    ApplicationContext* context = nullptr;
    SettingsMenu settings;

    void SetUp() override {
        UIManagerTest::SetUp();
        context = ApplicationContext::GetInstance();
        ui->m_isSignInViewShown = false;
        context->setContainerBLInstanceID("BLI");
        for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
                 {"$$$/TSRC/ManageAccount", "Manage account"},
                 {"$$$/TSRC/Preferences", "Preferences"},
                 {"$$$/TSRC/Help", "Help"},
                 {"$$$/TSRC/PinInMenu", "Pin to menu bar"},
                 {"$$$/TSRC/OpenAsWindow", "Open as window"},
                 {"$$$/TSRC/Quit", "Quit"}}) {
            h->host().localisation().setText(key, text);
        }
        for (const char* id : {"PanelA_BL", "PanelB_BL"}) {
            h->host().add(std::make_unique<k3host::StandIn>("Applet", id, id == std::string("PanelA_BL") ? "2.0" : "1.0"));
        }
        h->standIn("K3Container_BL").on("GetPanelMenuList", kPanelMenus);
    }
    void TearDown() override {
        UserProfileData* profile = context->getUserProfile();
        profile->Email.clear();
        profile->AccessToken.clear();
        context->activeContainer = 0;
        UIManagerTest::TearDown();
    }
    void signIn() {
        UserProfileData* profile = context->getUserProfile();
        profile->Email = "ann@example.com";
        profile->AccessToken = "token-1";
    }
    // Opens the menu, with the desktop service running when asked.
    std::vector<std::string> open(bool serviceRunning = true) {
        std::unique_ptr<FakeService> service;
        if (serviceRunning) {
            service = std::make_unique<FakeService>(h->path("fake-service"));
            EXPECT_TRUE(service->running());
        }
        settings.menu->cancelTracking();  // a menu left open from before opens anew
        settings.menu->open();
        service.reset();
        return SettingsMenu::shape(*settings.menu);
    }
    MenuItem* item(const std::string& title) { return settings.menu->itemWithTitle(title); }
};

TEST_F(SettingsMenuTest, PanelsMenusAndTheContainersItemsAreNumberedSeparatedAndEnabled) {
    signIn();
    context->quitDisableCount = 0;
    EXPECT_EQ(open(), (std::vector<std::string>{
                          "Signed in#0",
                          "Sync now#9001", "More>", "-",
                          "Open B#9005 off", "Pause B#9006", "-",
                          "Preferences#9008", "Help#9009", "-",
                          "Open as window#9011", "-",
                          "Quit#9013"}));
    EXPECT_FALSE(settings.menu->autoenablesItems());
    // The submenu: numbered depth first, right after its parent; the title is
    // the text as given, never read as markup.
    const auto& submenu = item("More")->submenu();
    ASSERT_TRUE(submenu);
    EXPECT_EQ(SettingsMenu::shape(*submenu), std::vector<std::string>{"Details <b>& more#9003"});
    EXPECT_EQ(item("More")->tag(), 0);
    EXPECT_FALSE(item("More")->hasAction());

    const auto request = only("GetPanelMenuList");
    EXPECT_EQ(request.targetID, "K3Container_BL");
    EXPECT_EQ(request.targetInstanceID, "BLI");
    EXPECT_FALSE(request.isAsync);
    EXPECT_TRUE(h->sent("IsOnline").empty()) << "the avatar feature is on: no manage-account entry";

    // The context query looks at enabled top-level entries only, by exact text.
    UniversalSettingsMenuHandler* model = context->getUniversalSettingsMenuHandlerWithoutMenuRefresh();
    EXPECT_EQ(model->isMenuItemWithContextEnabled("<context>SYNC_NOW</context>"), "true");
    EXPECT_EQ(model->isMenuItemWithContextEnabled("<context>PAUSE_B</context>"), "true");
    EXPECT_EQ(model->isMenuItemWithContextEnabled("<context>OPEN_B</context>"), "false");
    EXPECT_EQ(model->isMenuItemWithContextEnabled("<context><page id=\"7\">details</page></context>"), "false");
    EXPECT_EQ(model->isMenuItemWithContextEnabled("<context>QUIT_K3</context>"), "true");
    EXPECT_EQ(model->isMenuItemWithContextEnabled("SYNC_NOW"), "false");

    // Choosing an entry sends its whole context element to the applet that contributed it.
    EXPECT_TRUE(settings.menu->chooseItem(item("Pause B")));
    EXPECT_TRUE(submenu->chooseItem(submenu->itemAtIndex(0)));
    EXPECT_FALSE(settings.menu->chooseItem(item("Open B"))) << "a disabled entry cannot be chosen";
    const auto clicks = h->sent("ContainerMenuItemClicked");
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].targetID, "PanelB_BL");
    EXPECT_EQ(clicks[0].targetVersion, "1.0");
    EXPECT_EQ(clicks[0].targetInstanceID, "IB");
    EXPECT_EQ(clicks[0].xmlData, "<context>PAUSE_B</context>");
    EXPECT_TRUE(clicks[0].isAsync);
    EXPECT_EQ(clicks[0].sourceID, "K3Container_UINative");
    EXPECT_EQ(clicks[1].targetID, "PanelA_BL");
    EXPECT_EQ(clicks[1].targetInstanceID, "IA");
    EXPECT_EQ(clicks[1].xmlData, "<context><page id=\"7\">details</page></context>");
    h->pump();
    EXPECT_EQ(h->standIn("PanelB_BL").count("ContainerMenuItemClicked"), 1u);
    EXPECT_EQ(h->standIn("PanelA_BL").count("ContainerMenuItemClicked"), 1u);

    // The container's own entries go to the business-logic applet.
    EXPECT_TRUE(settings.menu->chooseItem(item("Quit")));
    const auto quit = h->sent("ContainerMenuItemClicked").back();
    EXPECT_EQ(quit.targetID, "K3Container_BL");
    EXPECT_EQ(quit.targetInstanceID, "BLI");
    EXPECT_EQ(quit.xmlData, "<context>QUIT_K3</context>");
}

TEST_F(SettingsMenuTest, SignedOutTheContainerWritesHelpTheSwitchAndQuitInGroupsOfTheirOwn) {
    EXPECT_EQ(open(false), (std::vector<std::string>{"Signed in#0", "Help#9001", "-", "Open as window#9003", "-",
                                                     "Quit#9005 off"}));
    EXPECT_TRUE(h->sent("GetPanelMenuList").empty());
    // Reopening rebuilds from scratch; the fixed first item stays.
    context->attachMode = 0;
    context->quitDisableCount = 0;
    EXPECT_EQ(open(false), (std::vector<std::string>{"Signed in#0", "Help#9001", "-", "Pin to menu bar#9003", "-",
                                                     "Quit#9005"}));
    context->attachMode = 7;
    EXPECT_EQ(open(false), (std::vector<std::string>{"Signed in#0", "Help#9001", "-", "#9003", "-", "Quit#9005"}));
    context->attachMode = 1;
}

TEST_F(SettingsMenuTest, GatesOfTheFullMenu) {
    signIn();
    // Avatar off: manage account comes back, disabled while the core says offline.
    context->avatarFeatureEnabled = false;
    h->host().core().on("IsOnline", "false");
    auto shape = open();
    EXPECT_EQ(std::vector<std::string>(shape.begin() + 7, shape.begin() + 10),
              (std::vector<std::string>{"Manage account#9008 off", "Preferences#9009", "Help#9010"}));
    EXPECT_EQ(only("IsOnline").xmlData, "<valid/>");
    h->host().core().on("IsOnline", "FALSE");
    shape = open();
    EXPECT_EQ(shape[7], "Manage account#9008");
    // Preferences disabled: both account entries off.
    context->preferencesDisableCount = 1;
    shape = open();
    EXPECT_EQ(shape[7], "Manage account#9008 off");
    EXPECT_EQ(shape[8], "Preferences#9009 off");
    context->preferencesDisableCount = 0;
    context->avatarFeatureEnabled = true;

    // A modal container: the panels are not asked and the container writes Help alone.
    h->host().clearTrace();
    context->activeContainer = 1;
    EXPECT_EQ(open(), (std::vector<std::string>{"Signed in#0", "Help#9001", "-", "Open as window#9003", "-",
                                                "Quit#9005 off"}));
    EXPECT_TRUE(h->sent("GetPanelMenuList").empty());
    // A full-screen container: the panels are asked, the container writes its short groups.
    context->activeContainer = 2;
    shape = open();
    EXPECT_EQ(h->sent("GetPanelMenuList").size(), 1u);
    EXPECT_EQ(std::vector<std::string>(shape.begin() + 7, shape.end()),
              (std::vector<std::string>{"Help#9008", "-", "Open as window#9010", "-", "Quit#9012 off"}));
    context->activeContainer = 0;
    // The sign-in view shown: signed-out menu.
    ui->m_isSignInViewShown = true;
    EXPECT_EQ(open().size(), 6u);
}

TEST_F(SettingsMenuTest, UnusableRepliesLeaveOnlyTheFixedItem) {
    signIn();
    for (const char* reply : {"", "<PanelMenuLists><PanelMenus>", "<undefined/>"}) {
        h->standIn("K3Container_BL").on("GetPanelMenuList", reply);
        EXPECT_EQ(open(), std::vector<std::string>{"Signed in#0"}) << reply;
    }
    EXPECT_TRUE(h->logged("Failed to init parser for response with xml : "));
    // A reply of the right root but no groups still gives the container's entries.
    h->standIn("K3Container_BL").on("GetPanelMenuList", "<PanelMenuLists/>");
    EXPECT_EQ(open().size(), 7u);
}

TEST_F(SettingsMenuTest, AGroupsTargetIsWhatWasReadBeforeItsListAndALaterListReplacesTheFirst) {
    signIn();
    h->standIn("K3Container_BL").on(
        "GetPanelMenuList",
        "<PanelMenuLists><PanelMenus><PanelMenuItemList>"
        "<menuItemList><menuitem><context>EARLY</context><displayText>Early</displayText></menuitem></menuItemList>"
        "<id>Late_BL</id><version>1.0</version>"
        "<menuItemList><menuitem><context>SECOND</context><displayText>Second</displayText></menuitem></menuItemList>"
        "</PanelMenuItemList></PanelMenus></PanelMenuLists>");
    const auto shape = open();
    EXPECT_EQ(shape[1], "Second#9002");
    EXPECT_EQ(shape[2], "-");
    UniversalSettingsMenuHandler* model = context->getUniversalSettingsMenuHandlerWithoutMenuRefresh();
    EXPECT_EQ(model->getMenuMap().count("9001"), 0u) << "the replaced entry is gone, not clickable";
    // The replaced list's entry gave nothing to click; the second list took the values read before it.
    model->dispatchMenuItemClick(9001, false);
    EXPECT_TRUE(h->sent("ContainerMenuItemClicked").empty());
    settings.menu->chooseItem(settings.menu->itemAtIndex(1));
    EXPECT_EQ(only("ContainerMenuItemClicked").targetID, "Late_BL");
    // An unknown tag sends nothing; forcing applies to the quit entry alone.
    model->dispatchMenuItemClick(4242, false);
    model->dispatchMenuItemClick(9002, true);
    EXPECT_EQ(h->sent("ContainerMenuItemClicked").size(), 2u);
    EXPECT_TRUE(h->sent("ForceQuit").empty()) << "only the quit entry can be force-quit";
}

} // namespace
