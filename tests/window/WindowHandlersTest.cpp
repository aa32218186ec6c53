// The window, tab and status-item messages through processMessage: each one's
// reply and what it changes: the main window (state, icon, dock badge, tray
// item, folder chooser), the web UI's tab and status bar, the context's flags
// and the messages sent on to other applets.
#include "core/ApplicationContext.h"
#include "dialogs/DockData.h"
#include "dialogs/StatusBarData.h"
#include "dialogs/StatusBarManager.h"
#include "host/HostXml.h"
#include "platform/View.h"
#include "support/HostHarness.h"
#include "support/XmlTree.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <memory>
#include <string>
#include <vector>

using k3host::HostMessage;

namespace {

// The main window as the handlers see it, recording each operation.
class RecordingWindow : public UIContainerMainWindow {
public:
    // What is pushed here is compared word for word, and in order, with the calls list of a table
    // row, so changing one of these strings means changing the rows that expect it.
    void createMainWindow() override { calls.push_back("createMainWindow"); }
    void showMainWindow() override { calls.push_back("showMainWindow"); }
    // The empty overrides leave nothing in calls, so a handler that reached one of them would not
    // alter the list a row is compared with.
    void createType3Window() override {}
    void showType3SignInView() override {}
    void hideType3SignInView() override {}
    void setType3SignInWindowTitle(std::string) override {}
    void hideMainWindow() override { calls.push_back("hideMainWindow"); }
    // The handler receives chosenFolder as the user's choice. It starts empty, and the cancelled
    // row relies on that as the answer of a dialog in which nothing was picked.
    std::string showFileOpenDialog() override {
        calls.push_back("showFileOpenDialog");
        return chosenFolder;
    }
    // Records the flag as the handler decided it from the text: the value true arrives as true,
    // while TRUE and an unparsable payload arrive as false.
    void showTrayNotificationIcon(bool show) override { calls.push_back(std::string("tray:") + (show ? "true" : "false")); }
    // Both pointer messages are answered from this one result. With hasView false they differ:
    // GetMainWindowPtr replies 0x0 and GetMainWindowClientViewPtr replies with an error element.
    void* getMainWindowViewPtr() override { return hasView ? &view : nullptr; }
    void enableMainWindowToHide() override { calls.push_back("enableMainWindowToHide"); }
    void disableMainWindowToHide() override { calls.push_back("disableMainWindowToHide"); }
    // Reads attachMode at the moment of the call, so the number in the record tells whether the
    // handler changed the mode first. Starting from the menu, mode 1, a record of
    // switchWindowState:0 means the mode was already 0 when the window was told to switch.
    void switchWindowState() override {
        calls.push_back("switchWindowState:" + std::to_string(ApplicationContext::GetInstance()->attachMode.load()));
    }
    void handleTopNavDrag() override { calls.push_back("handleTopNavDrag"); }
    // The type goes in by name and the count follows, so sync with count 0 is recorded as
    // icon:sync:0. showCount is left out, so a row cannot tell from this record which value was
    // parsed for it.
    void changeNotificationIcon(NotificationIconData& icon) override {
        calls.push_back("icon:" + NotificationIconData::getStringOfIconType(icon.iconType) + ":" +
                        std::to_string(icon.count));
    }
    // A row sets current beforehand. The reply is the enumerator's number as text, so SyncPaused
    // has to come back as 3.
    NotificationIconData::NotificationIconType currentNotificationIcon() override { return current; }
    void createSidebarIcon() override {}
    void removeSidebarIcon() override {}
    // Unlike the icon record, this one holds showCount too: a count of 3 that is to be shown
    // becomes dock:true:3.
    void UpdateDock(DockData& dock) override {
        calls.push_back(std::string("dock:") + (dock.showCount ? "true" : "false") + ":" + std::to_string(dock.count));
    }

    // A real view, because the pointer replies are compared with its address. It is a member, so
    // the address stays valid for as long as the fixture lives.
    k3platform::View view{k3platform::Rect{{0, 0}, {800, 600}}};
    bool hasView = true;
    std::string chosenFolder;
    NotificationIconData::NotificationIconType current = NotificationIconData::NotificationIconType::Offline;
    // Operations in the order they were made. The table test empties the list after a row's before
    // step, so nothing done in that step is counted.
    std::vector<std::string> calls;
};

// The fixture writes to the ApplicationContext and UIManager singletons and expects the handlers
// to see the change, so test and module must share one copy of them.
k3test::HarnessOptions linkedHost() {
    k3test::HarnessOptions o;
    o.serviceHub = false;
    o.linkedModule = true;
    return o;
}

// Starts a host and puts a recording window in the place of the module's own. The window member is
// declared after the harness and is therefore destroyed before it, so the context must have its
// former pointer back by the end of TearDown; otherwise the harness would shut down with a pointer
// to a dead window.
struct HandlerTest : ::testing::Test {
    k3test::HostHarness h{linkedHost()};
    RecordingWindow window;
    ApplicationContext* context = nullptr;
    // The pointer the context held before the swap, kept so that TearDown can put it back.
    UIContainerMainWindow* ownWindow = nullptr;

    void SetUp() override {
        ASSERT_TRUE(h.started()) << h.host().error();
        context = ApplicationContext::GetInstance();
        ownWindow = context->mainWindow;
        context->mainWindow = &window;
        // The flag belongs to a singleton that the ready rows set to true. Without the reset here
        // and in TearDown, the rows that expect a message to be ignored before the document is
        // ready would depend on which test ran earlier.
        UIManager::GetInstance()->m_isDOMReady = false;
        // These ids are the receivers the status bar routes name: AppA in kStatusBar, PanelB_BL in
        // the later update test. The trace is cleared after they are added, so a test starts with
        // an empty one.
        for (const char* id : {"AppA", "PanelB_BL"}) h.host().add(std::make_unique<k3host::StandIn>("Applet", id, "2.0"));
        h.host().clearTrace();
    }
    void TearDown() override {
        context->mainWindow = ownWindow;
        UIManager::GetInstance()->m_isDOMReady = false;
    }

    // What reached the web UI core under that name, each payload described
    // without the envelope's view GUID.
    std::vector<std::string> toUICore(const std::string& name) {
        // The result keeps the order of the trace, so rows can compare a whole vector and thereby
        // check the number and sequence of messages as well as their content.
        std::vector<std::string> out;
        for (const auto& m : h.sent(name)) {
            // Some names go to other applets too: ShowUserProfilePic is sent to K3Container_BL by
            // the daily refresh and to the web UI core when the picture is shown.
            if (m.targetID != "K3Container_UICore") continue;
            std::string tree = XmlTree::describe(m.xmlData);
            // The GUID is read from UIManager and cut out so that the expected texts can be
            // constants. Another GUID in the envelope would stay in the text and fail the
            // comparison.
            const std::string guid = "guid=" + UIManager::GetInstance()->getViewGuid();
            // The GUID alone in the envelope: the brackets go with it, hence the two extra
            // characters, and xmldata(guid=G) becomes plain xmldata.
            if (auto at = tree.find("(" + guid + ")"); at != std::string::npos) {
                tree.erase(at, guid.size() + 2);
            } else if (auto first = tree.find(guid + ","); first != std::string::npos) {
                // The GUID followed by more: just its comma goes with it, hence one extra
                // character, and xmldata(guid=G,isPin=false) becomes xmldata(isPin=false).
                tree.erase(first, guid.size() + 1);
            }
            out.push_back(tree);
        }
        return out;
    }
};

// One message: what is set up before, the payload, the reply, the main window's
// operations, and whatever else it should have changed.
struct Case {
    // Becomes part of the test's name with its punctuation and spaces turned into underscores, so
    // two rows for the same message need labels that still differ after that.
    std::string label;
    std::string name;
    std::string payload;
    // May be null. It runs before the trace and the window's record are cleared, so it can send
    // messages of its own without disturbing the checks.
    std::function<void(HandlerTest&)> before;
    // An empty text means the reply is not compared here; the row then checks it in after, as the
    // view pointer rows do.
    std::string reply;
    // The complete list is compared, so an empty one states that the main window must not be
    // touched at all through a recorded operation.
    std::vector<std::string> calls;
    // May be null. It runs last, when the reply and the window's operations have already been
    // compared.
    std::function<void(HandlerTest&)> after;
};

// Builds the text the pointer replies must match: 0x and lower-case hexadecimal digits without
// padding. Even a 64-bit address needs no more than 19 characters with the terminator, so the
// buffer of 32 is ample.
std::string pointerText(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return buffer;
}

// The receiver's id, version and instance, together with onActionMessage, form the route the bar's
// button follows later, and context becomes the payload sent along it. The rows for showing and
// for the button check these values one by one, so a change here has to be carried over to them.
const std::string kStatusBar =
    "<StatusBar><imageType>spinner</imageType><message>Syncing 3 files</message><progress>40</progress>"
    "<actionType>pause</actionType><actionText>Pause</actionText>"
    "<ActionReceiverClientInfo><id>AppA</id><version>2.0</version><instanceId>I-A</instanceId></ActionReceiverClientInfo>"
    "<onActionMessage>PauseSync</onActionMessage><context>job-7</context></StatusBar>";

// The table is built before any fixture exists, so its callbacks take the running test as an
// argument and capture nothing. It is also built a second time by the test that walks through the
// message names.
std::vector<Case> cases() {
    // Showing the window depends on this flag: without it ShowContainerWindow still replies true
    // but leaves the window alone and writes a log line.
    auto ready = [](HandlerTest&) { UIManager::GetInstance()->m_isDOMReady = true; };
    auto avatarOff = [](HandlerTest& t) { t.context->avatarFeatureEnabled = false; };
    return {
        // Window and view.
        {"shown", "ShowContainerWindow", "", ready, "true", {"showMainWindow"}, nullptr},
        {"not shown before the document", "ShowContainerWindow", "", nullptr, "true", {},
         [](HandlerTest& t) { EXPECT_TRUE(t.h.logged("ShowContainerWindow - DOM is not Ready, so ignoring the message")); }},
        {"hidden", "HideWindow", "", nullptr, "true", {"hideMainWindow"}, nullptr},
        {"menu to window", "OpenAsWindow", "", nullptr, "true", {"switchWindowState:0"},
         [](HandlerTest& t) {
             // Mode 0 is the detached window and 1 the menu bar, as the GetWindowState rows show.
             // The message toggles between the two and tells the web UI with isPin, false for the
             // window and true for the menu. Another value, such as 5, is kept and no PinToMenu
             // goes out, yet the window is still told to switch.
             EXPECT_EQ(t.context->attachMode.load(), 0);
             EXPECT_EQ(t.toUICore("PinToMenu"), std::vector<std::string>{"xmldata(isPin=false)"});
             EXPECT_TRUE(t.h.logged("OpenAsWindow Done... Now Switching Window State"));
         }},
        {"window to menu", "OpenAsWindow", "", [](HandlerTest& t) { t.context->attachMode = 0; }, "true",
         {"switchWindowState:1"},
         [](HandlerTest& t) { EXPECT_EQ(t.toUICore("PinToMenu"), std::vector<std::string>{"xmldata(isPin=true)"}); }},
        {"another mode is left alone", "OpenAsWindow", "", [](HandlerTest& t) { t.context->attachMode = 5; }, "true",
         {"switchWindowState:5"}, [](HandlerTest& t) { EXPECT_TRUE(t.toUICore("PinToMenu").empty()); }},
        {"state menu", "GetWindowState", "", nullptr, "Menu", {}, nullptr},
        {"state window", "GetWindowState", "", [](HandlerTest& t) { t.context->attachMode = 0; }, "Window", {}, nullptr},
        {"state unknown", "GetWindowState", "", [](HandlerTest& t) { t.context->attachMode = 2; }, "<undefined/>", {},
         nullptr},
        {"size normal", "GetWindowSizeMode", "", [](HandlerTest& t) { t.context->windowSizeMode = 2; }, "NORMAL", {},
         nullptr},
        {"size small", "GetWindowSizeMode", "", [](HandlerTest& t) { t.context->windowSizeMode = 1; }, "SMALL", {},
         nullptr},
        {"invisible", "IsWindowVisible", "", nullptr, "false", {}, nullptr},
        {"visible", "IsWindowVisible", "", [](HandlerTest& t) { t.context->windowVisible = true; }, "true", {}, nullptr},
        {"may hide", "EnableMainWindowToHide", "", [](HandlerTest& t) { t.context->mainWindowHideEnabled = false; },
         "true", {"enableMainWindowToHide"},
         [](HandlerTest& t) { EXPECT_TRUE(t.context->mainWindowHideEnabled.load()); }},
        {"may not hide", "DisableMainWindowToHide", "", nullptr, "true", {"disableMainWindowToHide"},
         [](HandlerTest& t) { EXPECT_FALSE(t.context->mainWindowHideEnabled.load()); }},
        {"drag off the popover", "HandleTopNavDrag", "", nullptr, "true", {"handleTopNavDrag"}, nullptr},
        {"no drag from the window", "HandleTopNavDrag", "", [](HandlerTest& t) { t.context->attachMode = 0; }, "true",
         {}, nullptr},
        {"view pointer", "GetMainWindowPtr", "", nullptr, "", {},
         [](HandlerTest& t) { EXPECT_EQ(t.h.send("GetMainWindowPtr"), pointerText(&t.window.view)); }},
        {"null view pointer", "GetMainWindowPtr", "", [](HandlerTest& t) { t.window.hasView = false; }, "0x0", {},
         nullptr},
        {"client view pointer", "GetMainWindowClientViewPtr", "", nullptr, "", {},
         [](HandlerTest& t) { EXPECT_EQ(t.h.send("GetMainWindowClientViewPtr"), pointerText(&t.window.view)); }},
        {"no client view", "GetMainWindowClientViewPtr", "", [](HandlerTest& t) { t.window.hasView = false; },
         "<error/>", {}, nullptr},
        {"modal container", "ActiveContainer", "<d><activeContainer>modal</activeContainer></d>", nullptr, "true", {},
         [](HandlerTest& t) { EXPECT_EQ(t.context->activeContainer.load(), 1); }},
        {"full-screen container", "ActiveContainer", "<d><activeContainer>fsContainer</activeContainer></d>", nullptr,
         "true", {}, [](HandlerTest& t) { EXPECT_EQ(t.context->activeContainer.load(), 2); }},
        {"other letter case", "ActiveContainer", "<d><activeContainer>Modal</activeContainer></d>",
         [](HandlerTest& t) { t.context->activeContainer = 2; }, "true", {},
         [](HandlerTest& t) { EXPECT_EQ(t.context->activeContainer.load(), 0); }},
        {"unparsable container", "ActiveContainer", "<d><activeContainer>",
         [](HandlerTest& t) { t.context->activeContainer = 1; }, "true", {},
         [](HandlerTest& t) { EXPECT_EQ(t.context->activeContainer.load(), 0); }},

        // Tabs and the web UI.
        {"tab switch", "SwitchTab",
         "<d><switchToObj><sourceID>HomePanel_BL</sourceID></switchToObj><switchType>TabClick</switchType>"
         "<childObj><sourceID>Assets_BL</sourceID></childObj></d>",
         nullptr, "true", {},
         [](HandlerTest& t) {
             // The tab is remembered through a SetValue message. The name comes from switchToObj
             // and not from childObj, and its ending changes on the way: HomePanel_BL is stored as
             // HomePanel_UI.
             std::vector<std::string> stored;
             for (const auto& m : t.h.sent("SetValue")) stored.push_back(XmlTree::describe(m.xmlData));
             ASSERT_EQ(stored.size(), 1u);
             // The trailing comma belongs to the check: it ends the value, so a longer name that
             // merely begins with HomePanel_UI would not match.
             EXPECT_NE(stored[0].find("key=lastTabVisited,value=HomePanel_UI,"), std::string::npos) << stored[0];
             EXPECT_NE(stored[0].find("persist=true"), std::string::npos);
             EXPECT_EQ(stored[0].find("global="), std::string::npos);
             // The switch is just recorded; the web UI core is not told to show the tab again.
             EXPECT_TRUE(t.toUICore("ShowTab").empty());
         }},
        {"tab shown", "ShowTab", "<data><TabId>Assets_UI</TabId></data>", ready, "true", {"showMainWindow"},
         [](HandlerTest& t) {
             // The payload is passed on whole inside the envelope, and the window is brought up as
             // well.
             EXPECT_EQ(t.toUICore("ShowTab"), std::vector<std::string>{"xmldata(data(TabId=Assets_UI))"});
         }},
        {"tab before the document", "ShowTab", "<data><TabId>Assets_UI</TabId></data>", nullptr, "true", {},
         [](HandlerTest& t) {
             // The two halves of the message part ways here: the tab request still goes to the web
             // UI core, while showing the window is skipped with the same log line as for
             // ShowContainerWindow.
             EXPECT_EQ(t.toUICore("ShowTab").size(), 1u);
             EXPECT_TRUE(t.h.logged("ShowContainerWindow - DOM is not Ready, so ignoring the message"));
         }},
        {"tab silently", "ShowTabSilently", "<data><TabId>Fonts_UI</TabId></data>", ready, "true", {},
         [](HandlerTest& t) {
             // It travels on under the name ShowTab. What makes it silent is the empty list of
             // window operations, although the document is ready and showing would have been
             // possible.
             EXPECT_EQ(t.toUICore("ShowTab"), std::vector<std::string>{"xmldata(data(TabId=Fonts_UI))"});
         }},
        {"bottom bar", "ShowBottomBarWithClose", "<bar><text>Offline</text></bar>", nullptr, "true", {},
         [](HandlerTest& t) {
             EXPECT_EQ(t.toUICore("ShowBottomBarWithClose"), std::vector<std::string>{"xmldata(bar(text=Offline))"});
         }},
        {"bottom bar gone", "RemoveBottomBarWithClose", "<bar/>", nullptr, "true", {},
         [](HandlerTest& t) { EXPECT_EQ(t.toUICore("RemoveBottomBarWithClose"), std::vector<std::string>{"xmldata(bar=)"}); }},
        {"stage colour", "ApplyStageRedirectedColour", "<ignored/>", nullptr, "true", {},
         [](HandlerTest& t) {
             // The payload is dropped: the context's flag is set and the web UI core gets an
             // envelope with nothing but the GUID, which toUICore reduces to xmldata.
             EXPECT_TRUE(t.context->stageRedirectedColour.load());
             EXPECT_EQ(t.toUICore("ApplyStageRedirectedColour"), std::vector<std::string>{"xmldata"});
         }},
        {"profile picture", "ShowUserProfilePic", "<pic><url>https://example.com/a.png</url></pic>", nullptr, "true",
         {},
         [](HandlerTest& t) {
             EXPECT_EQ(t.toUICore("ShowUserProfilePic"),
                       std::vector<std::string>{"xmldata(pic(url=https://example.com/a.png))"});
         }},
        {"no profile picture without the avatar", "ShowUserProfilePic", "<pic/>", avatarOff, "true", {},
         [](HandlerTest& t) { EXPECT_TRUE(t.h.sent("ShowUserProfilePic").empty()); }},
        {"daily profile refresh", "Start24HrWorkflow", "", nullptr, "true", {},
         [](HandlerTest& t) {
             // The refresh goes to the business-logic applet with an empty payload and not
             // straight to the web UI core, and with the avatar feature off it isn't sent at all.
             const auto sent = t.h.sent("ShowUserProfilePic");
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0].targetID, "K3Container_BL");
             EXPECT_TRUE(sent[0].isAsync);
             EXPECT_EQ(sent[0].xmlData, "");
         }},
        {"no refresh without the avatar", "Start24HrWorkflow", "", avatarOff, "true", {},
         [](HandlerTest& t) { EXPECT_TRUE(t.h.sent("ShowUserProfilePic").empty()); }},
        {"avatar sign-out", "HandleMessageFromAvatar", "<d><UserAction>signOut</UserAction></d>", nullptr, "true", {},
         [](HandlerTest& t) {
             // The click is turned into a message to the native UI applet, marked asynchronous and
             // for the main thread, so the avatar's own message is answered with true without
             // waiting for a sign-out answer.
             const auto sent = t.h.sent("onSignOutClicked");
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0].targetID, "K3Container_UINative");
             EXPECT_TRUE(sent[0].isAsync);
             EXPECT_TRUE(sent[0].mainThread);
         }},
        {"settings click", "HandleSettingsClick", "<d/>", nullptr, "true", {}, nullptr},
        {"quit entry while quitting is disabled", "IsMenuItemWithContextEnabled", "<context>QUIT_K3</context>",
         [](HandlerTest& t) { t.context->quitDisableCount = 1; }, "false", {}, nullptr},
        {"quit entry", "IsMenuItemWithContextEnabled", "<context>QUIT_K3</context>",
         [](HandlerTest& t) { t.context->quitDisableCount = 0; }, "true", {}, nullptr},
        {"context without its tags", "IsMenuItemWithContextEnabled", "QUIT_K3",
         [](HandlerTest& t) { t.context->quitDisableCount = 0; }, "false", {}, nullptr},
        {"empty context matches a separator", "IsMenuItemWithContextEnabled", "", nullptr, "true", {}, nullptr},

        // Status bar, dock and menu-bar icon.
        {"status bar", "ShowStatusBar", kStatusBar, nullptr, "true", {},
         [](HandlerTest& t) {
             // One show produces two messages, and their order is part of the check: first the
             // content under UpdateStatusBar, then the request to show the bar.
             const auto bars = t.toUICore("StatusBar");
             ASSERT_EQ(bars.size(), 2u);
             EXPECT_NE(bars[0].find("message=Syncing 3 files"), std::string::npos) << bars[0];
             // The two closing brackets pin messageName as the last entry of the envelope.
             EXPECT_NE(bars[0].find("messageName=UpdateStatusBar))"), std::string::npos) << bars[0];
             EXPECT_NE(bars[1].find("messageName=ShowStatusBar))"), std::string::npos) << bars[1];
             // The route is kept in the manager and not in the web UI, which is how a later
             // StatusBarEventHandler without payload knows whom to address.
             StatusBarManager* manager = t.context->getStatusBarManager();
             EXPECT_EQ(manager->onActionMessage, "PauseSync");
             EXPECT_EQ(manager->targetID, "AppA");
             EXPECT_EQ(manager->targetInstanceID, "I-A");
         }},
        {"status bar hidden", "HideStatusBar", "<anything/>", nullptr, "true", {},
         [](HandlerTest& t) {
             // The payload is ignored; the web UI core receives a bar with just the message name
             // in it.
             EXPECT_EQ(t.toUICore("StatusBar"), std::vector<std::string>{"xmldata(StatusBar(messageName=HideStatusBar))"});
         }},
        {"status bar button", "StatusBarEventHandler", "",
         [](HandlerTest& t) { t.h.send("ShowStatusBar", kStatusBar); t.h.send("HideStatusBar"); }, "true", {},
         [](HandlerTest& t) {
             // The before step showed the bar and hid it again, so this also checks that hiding
             // keeps the route. The trace was cleared in between, so what is found here comes from
             // the button alone.
             const auto sent = t.h.sent("PauseSync");
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0].targetID, "AppA");
             EXPECT_EQ(sent[0].targetVersion, "2.0");
             EXPECT_EQ(sent[0].targetInstanceID, "I-A");
             // The context text of the bar travels as the whole payload, without an element around
             // it.
             EXPECT_EQ(sent[0].xmlData, "job-7");
             EXPECT_TRUE(sent[0].isAsync);
             t.h.pump();
             EXPECT_EQ(t.h.standIn("AppA").count("PauseSync"), 1u);
         }},
        {"dock badge", "UpdateDock", "<Dock><showCount>true</showCount><count>3</count></Dock>", nullptr, "true",
         {"dock:true:3"}, nullptr},
        {"icon", "ChangeNotificationIcon",
         "<NotificationIconData><iconType>sync</iconType><showCount>false</showCount><count>0</count></NotificationIconData>",
         nullptr, "true", {"icon:sync:0"}, nullptr},
        {"badge refused", "ChangeNotificationIcon",
         "<NotificationIconData><iconType>badge</iconType><count>4</count></NotificationIconData>", nullptr, "false", {},
         [](HandlerTest& t) {
             // Badging is off unless a row turns homePanelBadgingEnabled on. The refusal is seen
             // three ways: the reply false, no icon operation on the window, and this log line.
             EXPECT_TRUE(t.h.logged("Notification Badging feature is currently disabled. Ignoring request"));
         }},
        {"badge allowed", "ChangeNotificationIcon",
         "<NotificationIconData><iconType>badge</iconType><count>4</count></NotificationIconData>",
         [](HandlerTest& t) { t.context->homePanelBadgingEnabled = true; }, "true", {"icon:badge:4"}, nullptr},
        {"current icon", "CurrentNotificationIcon", "",
         [](HandlerTest& t) { t.window.current = NotificationIconData::NotificationIconType::SyncPaused; }, "3", {},
         nullptr},
        {"tray item kept", "ShowTrayNotificationIcon", "<d><value>true</value></d>", nullptr, "true", {"tray:true"},
         nullptr},
        {"tray item in capitals removes it", "ShowTrayNotificationIcon", "<d><value>TRUE</value></d>", nullptr, "true",
         {"tray:false"}, nullptr},
        {"tray item, unparsable", "ShowTrayNotificationIcon", "<d>", nullptr, "true", {"tray:false"}, nullptr},

        // The folder chooser.
        {"folder", "ShowFileOpenDialog", "",
         [](HandlerTest& t) { t.window.chosenFolder = "/Users/ann/Assets & more"; }, "true", {"showFileOpenDialog"},
         [](HandlerTest& t) {
             // Without request data the answer is the bare path, not XML, so the ampersand arrives
             // as it is. It comes in a separate asynchronous message; the reply to the request
             // itself is just true.
             const auto sent = t.h.sent("ShowFileOpenDialog_Response");
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0].targetID, "K3Container_BL");
             EXPECT_EQ(sent[0].xmlData, "/Users/ann/Assets & more");
             EXPECT_TRUE(sent[0].isAsync);
         }},
        {"folder with data", "ShowFileOpenDialogWithData", "<req><id>7</id></req>",
         [](HandlerTest& t) { t.window.chosenFolder = "/Users/ann/<new>"; }, "true", {"showFileOpenDialog"},
         [](HandlerTest& t) {
             const auto sent = t.h.sent("ShowFileOpenDialog_Response");
             ASSERT_EQ(sent.size(), 1u);
             // The request is returned with the path added after its own elements, which lets the
             // sender match answer and request by id. The angle brackets of the folder name must
             // read back as text and not as an element.
             EXPECT_EQ(XmlTree::describe(sent[0].xmlData), "req(id=7,path=/Users/ann/<new>)");
         }},
        {"folder with data, cancelled", "ShowFileOpenDialogWithData", "<req><id>7</id></req>", nullptr, "true",
         {"showFileOpenDialog"},
         [](HandlerTest& t) {
             // A cancelled dialog is still answered, with an empty path, so the sender is not left
             // waiting. If nothing had been sent, at(0) would throw and fail the test.
             EXPECT_EQ(XmlTree::describe(t.h.sent("ShowFileOpenDialog_Response").at(0).xmlData), "req(id=7,path=)");
         }},
        {"folder with unparsable data", "ShowFileOpenDialogWithData", "<req>",
         [](HandlerTest& t) { t.window.chosenFolder = "/tmp/x"; }, "true", {"showFileOpenDialog"},
         [](HandlerTest& t) { EXPECT_EQ(t.h.sent("ShowFileOpenDialog_Response").at(0).xmlData, "/tmp/x"); }},
    };
}

// Deriving from HandlerTest gives each row a fresh host and window, and lets the row's callbacks
// take the running test as their argument.
class WindowHandlers : public HandlerTest, public ::testing::WithParamInterface<Case> {};

// Runs one row: prepare, clear the records, send, then compare the reply, the window's operations
// and the remaining effects in that order.
TEST_P(WindowHandlers, RepliesAndEffects) {
    const Case& c = GetParam();
    if (c.before) c.before(*this);
    // Clearing has to come after the before step, or messages sent there, like the show and hide
    // of the status bar button row, would be counted as effects of the message under test.
    h.host().clearTrace();
    window.calls.clear();
    const std::string reply = h.send(c.name, c.payload, "K3Container_BL");
    // The view's address does not exist yet when the table is built, so the rows for it leave the
    // reply empty and compare it in their after step.
    if (!c.reply.empty()) {
        EXPECT_EQ(reply, c.reply);
    }
    // Still catches a message without a handler in rows whose reply is not compared.
    EXPECT_NE(reply, "MethodNotFoundError");
    EXPECT_EQ(window.calls, c.calls);
    if (c.after) c.after(*this);
}

INSTANTIATE_TEST_SUITE_P(Messages, WindowHandlers, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest wants unique names of letters, digits and underscores.
                             // The label "menu to window" of OpenAsWindow gives
                             // OpenAsWindow_menu_to_window.
                             std::string out = info.param.name + "_";
                             // The cast matters because isalnum is undefined for a negative char.
                             for (char ch : info.param.label) out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return out;
                         });

// Every name of the window's vocabulary reaches a handler of its own.
TEST_F(HandlerTest, EveryWindowMessageHasItsHandler) {
    std::set<std::string> covered;
    for (const Case& c : cases()) covered.insert(c.name);
    // The table has several rows for some messages, and the set counts a name once. A row for a
    // new message, or the loss of a message's last row, requires this number to change.
    EXPECT_EQ(covered.size(), 32u);
    // The messages go out one after another to the same host, so state set by one is still there
    // for the next. That is why nothing but the existence of a handler is checked.
    for (const std::string& name : covered) {
        EXPECT_NE(h.send(name, "<d/>"), "MethodNotFoundError") << name;
    }
}

// Follows the route of the status bar button through its life: empty at first, set by a show,
// replaced by an update, and left alone by a show that cannot be parsed.
TEST_F(HandlerTest, TheStatusBarButtonBeforeAnyShowSendsTheEmptyRouteAndUpdateReplacesIt) {
    h.send("StatusBarEventHandler");
    auto unnamed = h.sent("");
    ASSERT_FALSE(unnamed.empty());
    bool emptyRoute = false;
    // One matching message is enough: no name, no target, and asynchronous. The name is tested
    // again here, so the check doesn't depend on how the trace treats an empty filter.
    for (const auto& m : unnamed) emptyRoute |= m.message.empty() && m.targetID.empty() && m.isAsync;
    EXPECT_TRUE(emptyRoute);

    StatusBarManager* manager = context->getStatusBarManager();
    // From here the manager is called directly, without a message, so that the route can be
    // inspected between the steps.
    StatusBarData first(kStatusBar);
    manager->showStatusBar(first);
    // Just the message and the client's id are filled in. The instance stays empty, which shows
    // below that the update replaces the whole route: I-A from the first bar must not survive
    // beside PanelB_BL.
    StatusBarData second;
    second.onActionMessage = "ResumeSync";
    second.client.id = "PanelB_BL";
    manager->updateStatusBar(second);
    EXPECT_EQ(manager->targetID, "PanelB_BL");
    EXPECT_EQ(manager->targetInstanceID, "");
    h.host().clearTrace();
    h.send("StatusBarEventHandler");
    EXPECT_EQ(h.sent("ResumeSync").size(), 1u);
    EXPECT_TRUE(h.sent("PauseSync").empty());
    // An unparsable show asks for no bar and keeps the route.
    h.host().clearTrace();
    // The reply is false, unlike that of ActiveContainer or the tray item, which answer true to
    // unparsable data and fall back to a default.
    EXPECT_EQ(h.send("ShowStatusBar", "<StatusBar>"), "false");
    EXPECT_TRUE(h.sent("StatusBar").empty());
    EXPECT_EQ(manager->onActionMessage, "ResumeSync");
    EXPECT_EQ(manager->targetID, "PanelB_BL");
}

} // namespace
