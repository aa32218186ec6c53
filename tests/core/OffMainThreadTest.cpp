// Messages from a host thread that is not the main one, to the built module
// after a visible start-up (window shown, main web view, the desktop-service
// stand-in running) and a sign-in with a profile. The test's thread is the main
// thread: it serves the main loop meanwhile and answers the modal sessions
// (alerts, prompts, the open panel) as a user would.
//
// The sweep delivers every handled message: a window-system object touched on
// the sender thread fails the row that did it, as does a modal session nobody
// expected or one left unanswered. The other cases are the main thread's waits
// for work that a host thread can only finish with the main thread's help.
#include "core/MessageHandler.h"
#include "host/DefaultStringTable.h"
#include "host/LocalisationApplet.h"
#include "host/WebUI.h"
#include "platform/Application.h"
#include "platform/MainThreadCheck.h"
#include "platform/ModalScript.h"
#include "platform/ModalSession.h"
#include "platform/RunLoop.h"
#include "platform/ScreenDump.h"
#include "support/HostHarness.h"
#include "support/MainThreadCheck.h"
#include "support/XmlTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace k3test {
namespace {

using namespace std::chrono_literals;
using k3platform::ModalScript;

constexpr const char* kBL = "K3Container_BL";
constexpr const char* kUICore = "K3Container_UICore";
constexpr const char* kODCS = "ODCS";

// Scripted as the reply to GetUserProfileXml during set-up. The sweep later searches profile
// replies for this e-mail address, so the two have to change together.
const std::string kProfile =
    "<profileData><Name>Ada Lovelace</Name><Email>ada@example.com</Email><UserID>ADA42@OrbelID</UserID>"
    "<AccessToken>AT-1</AccessToken><RefreshToken>RT-1</RefreshToken><MachineID>M-7</MachineID>"
    "<DeviceID>dev-1</DeviceID><OrgIDs><OrgID>org-1</OrgID></OrgIDs></profileData>";

// A host thread of its own: it delivers one message at a time while the main
// thread serves the main loop.
class SenderThread {
public:
    // The thread starts running serve() inside the initialiser list. That works because m_thread
    // is the last member: the mutex, the condition variable and the flags exist by then.
    SenderThread() : m_thread([this] { serve(); }) {}
    // Sets the flag under the mutex so that the wake-up can't slip between the worker's test and
    // its wait. The join then ensures serve() no longer uses the members being destroyed.
    ~SenderThread() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // The worker holds a pointer to this object, so it has to stay where it was built.
    SenderThread(const SenderThread&) = delete;
    SenderThread& operator=(const SenderThread&) = delete;

    // Runs work on the sender thread; the main loop is served until it is done.
    // False when it did not end in time (it is still waited for).
    bool run(std::function<void()> work) {
        {
            // There is one work slot and one done flag, so calls must not overlap. m_done is
            // cleared together with filling the slot; clearing it later could wipe out the
            // completion of a quick job.
            std::lock_guard lock(m_mutex);
            m_work = std::move(work);
            m_done = false;
        }
        m_wake.notify_all();
        auto& loop = k3platform::RunLoop::main();
        // Records whether the 20 seconds were enough, but the loop that follows still waits for
        // the end. The work refers to the caller's variables, and returning while it runs would
        // leave it with dangling references.
        const bool inTime = loop.runUntil([this] { return m_done.load(); }, 20s);
        while (!m_done) loop.runUntil([this] { return m_done.load(); }, 1s);
        return inTime;
    }

private:
    // Worker loop: sleep until there is work or a stop, take the job out of the slot, run it
    // without the lock, announce the end, and take the lock again before the next wait.
    void serve() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The predicate deals with spurious wake-ups and with a notify sent before the worker
            // had begun to wait. Stop is tested first, so work still in the slot at that moment
            // would be dropped; run() returns only after its job, so none is left there.
            m_wake.wait(lock, [this] { return m_stop || m_work; });
            if (m_stop) return;
            std::function<void()> work = std::move(m_work);
            // A moved-from std::function is not guaranteed to be empty. Without this the predicate
            // could hold again and the loop would call a function in an unspecified state.
            m_work = nullptr;
            // A job can take seconds and needs nothing that the mutex guards, so it runs unlocked.
            lock.unlock();
            work();
            // Set before the empty task is posted: the main thread, woken by the post, evaluates
            // its condition again and has to find it true. In the other order it could go back to
            // sleep.
            m_done = true;
            k3platform::RunLoop::main().post([] {});  // wakes the serving main thread at once
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_work;
    // Atomic because run() polls it from the main thread without holding m_mutex. It also orders
    // memory: what the job wrote, such as a reply, is visible once the flag reads true.
    std::atomic<bool> m_done{false};
    bool m_stop = false;
    // Keep this last: the thread uses the members above from its first instruction.
    std::thread m_thread;
};

// Declared ahead because a row's check takes the fixture by reference, while the fixture itself is
// defined after Row.
struct OffMainThreadTest;

// One message of the sweep. Rows run in the table's order against one life of
// the module; the messages that end it (sign-out, quit) come last.
struct Row {
    // Rows are written with designated initialisers, which must follow this order: name, payload,
    // sender, reply, answers, check. Fields left out take the defaults given here, so a bare name
    // is sent with an empty payload from kBL.
    const char* name;
    std::string payload = "";
    const char* sender = kBL;
    // The reply, where it says something about what the handler did.
    std::optional<std::string> reply = std::nullopt;
    // The user's answers to the modal sessions the message opens; none may open without.
    std::function<void(ModalScript&)> answers = nullptr;
    // What else shows that the handler did its work.
    std::function<void(OffMainThreadTest&)> check = nullptr;
};

// The XML replies compared by structure (the module's writer indents).
std::string shape(const std::string& reply) {
    // Replies that don't start with '<', such as "true" or "0", pass through unchanged, and so
    // does the literal "<undefined/>". rfind with position 0 tests the first character only. Other
    // replies become the compact form that rows expect, for example "data(version=1.0.0)".
    if (reply == "<undefined/>" || reply.rfind('<', 0) != 0) return reply;
    return XmlTree::describe(reply);
}

// Brings the module to the same visible, signed-in state before each test and gathers faults from
// any thread. A row's delivery, its reply and its trace position are kept here so that the checks
// in the table can reach them.
struct OffMainThreadTest : ::testing::Test {
    std::unique_ptr<HostHarness> h;
    // The pointer text from the start-up reply, kept as a string; later rows must return the same
    // one.
    std::string mainViewPtr;
    // Written on the sender thread and read on the main thread after run() has returned, so it
    // needs no lock of its own.
    std::string reply;  // of the row being delivered

    // Guards current and faults, which the fault handlers use on whatever thread the fault occurs.
    std::mutex lock;
    // Still empty during set-up, so a fault from that phase has no name before the colon.
    std::string current;              // the row being delivered
    std::vector<std::string> faults;  // main-thread reports and modal failures, by row

    void SetUp() override {
        // Both handlers go in before the harness is built, so that faults during start-up are
        // collected too. They capture this fixture and have to be replaced before it is destroyed.
        k3platform::setMainThreadCheck(true, [this](const std::string& report) { fault(report); });
        k3platform::ModalSessions::setFailureHandler([this](const std::string& what) { fault("modal session: " + what); });

        h = std::make_unique<HostHarness>();
        // A fatal failure in SetUp skips the test body, so no test runs on a half-started module;
        // TearDown still follows.
        ASSERT_TRUE(h->started()) << h->host().error();
        h->countOwnServicesOnly();
        ASSERT_TRUE(h->installService());
        h->host().webUI().setReportsDocumentReady(true);
        k3host::LocalisationApplet& strings = h->host().localisation();
        // Writes the en_US table first and has the applet read it afterwards. Rows depend on its
        // texts: the key $$$/TSRC/DontQuit is expected to give "Don't Quit", which is also the
        // button title that the quit dialogs are answered with.
        ASSERT_TRUE(k3host::installDefaultStringTable(strings.tableFile("en_US")));
        strings.reload();
        // Has to be scripted before the start-up and sign-in below, since the module may ask for
        // the profile during either.
        h->standIn(kBL).on("GetUserProfileXml", kProfile);
        h->standIn("AppA");  // the reply route of the status bar and the list alert

        // The visible start-up: window, web view, the service launched and its start handled.
        const std::string started = h->startUp();
        // The visible start answers with XML holding the window pointer. A hidden start answers
        // "false" and would stop here.
        ASSERT_NE(started.find("MainWindowPtr"), std::string::npos) << started;
        // Cuts the pointer out of the XML by position. With
        // "<MainWindowPtr>0x7f10</MainWindowPtr>", open is the index of the '0' in "0x", the next
        // '<' begins the closing tag, and the substring between them is "0x7f10".
        const size_t open = started.find("0x");
        mainViewPtr = started.substr(open, started.find('<', open) - open);
        // The service's start is handled after startUp has returned, so the main loop is served
        // until the closing log line appears. Signing in earlier would mix the two sequences.
        ASSERT_TRUE(h->pumpUntil([&] { return h->logged("LoadTimeLogs: End OnTSRCStartedUp..."); }, 20s))
            << "the service's start was not handled";
        ASSERT_EQ(h->send("SignInComplete", "", kBL), "<undefined/>");
        // The reply to SignInComplete is not the end of the sign-in. Waiting for this message here
        // keeps it out of the trace section of the first row.
        ASSERT_TRUE(h->pumpUntil([&] { return !h->sent("any.tsrc.app.SignedIn").empty(); }));
        // What the host sends once the service has started.
        ASSERT_EQ(h->send("EnableQuit", "", kODCS), "true");
        ASSERT_EQ(h->send("IsWindowVisible"), "true");
        // The handlers may still run on other threads, so faults is read under the lock. The
        // streamed front() is evaluated only when the check fails, hence never on an empty list.
        std::lock_guard guard(lock);
        ASSERT_TRUE(faults.empty()) << faults.front();
    }
    void TearDown() override {
        // The order matters. The harness goes first, while the handlers can still record what its
        // shutdown does; only then are the handlers that point to this fixture replaced.
        h.reset();
        k3platform::ModalSessions::setFailureHandler(nullptr);
        installMainThreadCheck();
    }

    // Called on whichever thread the fault occurs. It takes the non-recursive lock, so code that
    // already holds lock must not trigger a fault.
    void fault(const std::string& what) {
        std::lock_guard guard(lock);
        faults.push_back(current + ": " + what);
    }

    // The records of that name the module sent since the row began.
    size_t rowStart = 0;  // in the host's trace
    // Searches the host's trace from rowStart on, so messages of earlier rows and of set-up don't
    // count: the SignedIn message of the first sign-in is not found by the SignInComplete row. The
    // direction test leaves out messages of the same name that were sent to the module.
    std::vector<k3host::HostMessage> sentByRow(const std::string& name) {
        std::vector<k3host::HostMessage> out;
        // A copy of the trace, so records that arrive during the loop don't disturb it.
        const auto trace = h->host().trace();
        for (size_t i = rowStart; i < trace.size(); ++i)
            if (trace[i].direction == k3host::Direction::FromModule && trace[i].message.message == name)
                out.push_back(trace[i].message);
        return out;
    }
};

// The order of rows is part of the test, because later rows read what earlier ones left behind.
// GetWindowState answers "Window" after the first OpenAsWindow. IsOxmLoginScreenShown follows
// ShowOXMView. GetNetworkPreferences returns the proxytype 1 delivered just before it.
// FetchOxmPreferences must show admin.example although the fxs.example settings came later.
// DoSelfUpdate comes before its dialog. When a row is added or moved, check which state it needs
// and which it changes for the rows below.
const std::vector<Row>& sweepTable() {
    // Built on the first call and kept for the life of the program, so it outlives any one
    // fixture. That is why the lambdas capture nothing and receive the script or the fixture as a
    // parameter.
    static const std::vector<Row> rows = {
        // Localisation and property queries
        {.name = "GoOffline", .payload = "<s><ConnectivityState>2</ConnectivityState></s>", .reply = "true"},
        {.name = "GetLocalizedString", .payload = "<localize><key>$$$/TSRC/DontQuit</key></localize>",
         .sender = "HomePanel_BL", .reply = "Don't Quit"},
        {.name = "GetPropertyValue", .payload = "<property><name>displayProductVersion</name></property>",
         .sender = "HomePanel_BL", .reply = "4.3.0.256"},
        {.name = "GetOSLocale", .sender = "LocManager_CoreExt", .reply = "en_US"},
        {.name = "GetApplicationVersion", .sender = "HomePanel_BL", .reply = "data(version=1.0.0)"},
        // Desktop-service supervisor
        {.name = "SUUpdateSelected", .reply = "true"},
        {.name = "SUUpdateCanceled", .reply = "true"},
        {.name = "tsui.app.PingResponse", .sender = kODCS, .reply = "Success"},
        {.name = "PeriodicRefresh", .sender = kODCS, .reply = "<undefined/>"},
        // Page readiness and the service's start
        {.name = "onDOMReady", .sender = kUICore, .reply = "true"},
        {.name = "onDOCReady", .sender = kUICore, .reply = "true"},
        {.name = "InitView", .sender = kUICore, .reply = "<undefined/>",
         .check = [](OffMainThreadTest& s) { EXPECT_FALSE(s.sentByRow("INIT").empty()); }},
        // A second start of the service re-creates the view; the sign-in after it restores the user.
        {.name = "any.odcs.app.Launched", .sender = kODCS, .reply = "Success",
         .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.sentByRow("CreateView").size(), 1u); }},
        {.name = "SignInComplete", .reply = "<undefined/>",
         .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.sentByRow("any.tsrc.app.SignedIn").size(), 1u); }},
        {.name = "PreTSRCStartedUp", .sender = "Core",
         .check = [](OffMainThreadTest& s) { EXPECT_EQ(shape(s.reply), "OutXMLData(MainWindowPtr=" + s.mainViewPtr + ")"); }},
        // Quit and relaunch, each dialog answered with its second button
        {.name = "IsQuitEnabled", .reply = "true"},
        {.name = "DisableQuit", .reply = "true"},
        {.name = "EnableQuit", .reply = "true"},
        {.name = "ShouldShowQuitDialog", .reply = "true"},
        {.name = "Quit", .reply = "false",
         .answers = [](ModalScript& user) { user.pressButtonTitled("Don't Quit"); },
         .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.h->delivered("OnUIQuitConfirmationCancel").size(), 1u); }},
        {.name = "OnUIQuitConfirmationCancel", .reply = "true"},
        {.name = "ShowQuitDialog", .reply = "true",
         .answers = [](ModalScript& user) { user.pressButtonTitled("Don't Quit"); }},
        {.name = "setQuitConfirmationDone", .reply = "<undefined/>"},
        {.name = "ShowReLaunchDialog", .reply = "true",
         .answers = [](ModalScript& user) { user.pressButtonTitled("Don't Relaunch"); }},
        {.name = "OnUIRelaunchConfirmationCancel", .reply = "true"},
        {.name = "OnUIRelaunchConfirmation", .reply = "true",
         .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.h->standIn(kBL).count("RelaunchConfirmationDone"), 1u); }},
        {.name = "RelaunchWorkflow", .payload = "<CommandLineArguments><appID>X</appID></CommandLineArguments>",
         .reply = "<undefined/>"},
        // UI failure recovery
        {.name = "HandleGlobalSpinnerMessage", .payload = "<d><Action>delayMessageDisplay</Action></d>",
         .sender = kUICore, .reply = "true"},
        {.name = "OnRenderProcessTerminated", .payload = "<isReload>false</isReload>", .reply = "1"},
        {.name = "UICreationFailed", .sender = kUICore, .reply = "true"},
        {.name = "TSUiErrorHandler", .payload = "<error>x is undefined</error>", .sender = kUICore, .reply = "true",
         .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.sentByRow("changeURL").size(), 1u); }},
        {.name = "TSUiErrorInitialized", .sender = kUICore, .reply = "<undefined/>"},
        {.name = "relaunchWithoutConfirm", .sender = kUICore, .reply = "<undefined/>"},
        {.name = "repairInstallation", .sender = kUICore, .reply = "<undefined/>"},
        {.name = "getHelpInitialization", .sender = kUICore, .reply = "<undefined/>"},
        // Self-update relay
        {.name = "SelfUpdateEventHandle", .payload = "<x><action>SUStart</action><v>1</v></x>", .sender = kUICore},
        {.name = "SelfUpdateMessage",
         .payload = "<data><ProgressInfo><status>installing</status><progressVal>60</progressVal></ProgressInfo></data>",
         .reply = "true"},
        {.name = "HandleMessagesFromSelfUpdateDeprecatedBanner",
         .payload = "<event><UserAction>selfUpdateDeprecatedCancelClicked</UserAction></event>", .sender = kUICore,
         .reply = "true"},
        // Analytics
        {.name = "UserContextData",
         .payload = "<feature-response><feature-entry id=\"com.orbel.tessaro.features.v1.homePanelBadging\" "
                    "state=\"ENABLED\"/></feature-response>",
         .reply = "<undefined/>"},
        {.name = "SendRepairAnalytics", .payload = "<event><eventName>TSRC_REPAIR</eventName><eventSource>menu</eventSource></event>",
         .reply = "true"},
        // Container window, panels and menus
        {.name = "ShowContainerWindow", .reply = "true"},
        {.name = "IsWindowVisible", .reply = "true"},
        {.name = "ShowStatusBar",
         .payload = "<StatusBar><imageType>spinner</imageType><message>Syncing 3 files</message><progress>40</progress>"
                    "<actionType>pause</actionType><actionText>Pause</actionText><ActionReceiverClientInfo><id>AppA</id>"
                    "<version>1.0</version><instanceId>I-A</instanceId></ActionReceiverClientInfo>"
                    "<onActionMessage>PauseSync</onActionMessage><context>job-7</context></StatusBar>",
         .reply = "true"},
        {.name = "StatusBarEventHandler", .sender = kUICore, .reply = "true",
         .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.h->standIn("AppA").count("PauseSync"), 1u); }},
        {.name = "HideStatusBar", .reply = "true"},
        {.name = "GetMainWindowPtr", .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.reply, s.mainViewPtr); }},
        {.name = "GetMainWindowClientViewPtr", .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.reply, s.mainViewPtr); }},
        {.name = "UpdateDock", .payload = "<Dock><showCount>true</showCount><count>12</count></Dock>", .reply = "true",
         .check = [](OffMainThreadTest&) { EXPECT_EQ(k3platform::Application::shared().dockTile().badgeLabel(), "12"); }},
        {.name = "ChangeNotificationIcon",
         .payload = "<NotificationIconData><iconType>sync</iconType><showCount>false</showCount><count>0</count>"
                    "</NotificationIconData>",
         .reply = "true"},
        {.name = "CurrentNotificationIcon", .reply = "0"},
        {.name = "SwitchTab",
         .payload = "<d><switchToObj><sourceID>HomePanel_BL</sourceID></switchToObj><switchType>TabClick</switchType></d>",
         .reply = "true"},
        {.name = "ShowTab", .payload = "<data><TabId>Assets_UI</TabId></data>", .reply = "true"},
        {.name = "ShowTabSilently", .payload = "<data><TabId>Fonts_UI</TabId></data>", .reply = "true"},
        {.name = "ShowFileOpenDialog", .reply = "true",
         .answers = [](ModalScript& user) { user.pickFolder("/srv/assets"); },
         .check = [](OffMainThreadTest& s) {
             const auto sent = s.sentByRow("ShowFileOpenDialog_Response");
             // Inside a lambda a fatal check leaves just the lambda, which is enough to protect
             // the sent[0] below; the sweep itself goes on.
             ASSERT_EQ(sent.size(), 1u);
             // Without request data the answer is the bare path, not XML.
             EXPECT_EQ(sent[0].xmlData, "/srv/assets");
         }},
        {.name = "ShowFileOpenDialogWithData", .payload = "<req><id>7</id></req>", .reply = "true",
         .answers = [](ModalScript& user) { user.pickFolder("/srv/more assets"); },
         .check = [](OffMainThreadTest& s) {
             const auto sent = s.sentByRow("ShowFileOpenDialog_Response");
             ASSERT_EQ(sent.size(), 1u);
             // With request data the answer is the request itself with the path added: id 7 comes
             // back, so the asker can match it. The folder name contains a space to show that it
             // arrives unaltered.
             EXPECT_EQ(XmlTree::describe(sent[0].xmlData), "req(id=7,path=/srv/more assets)");
         }},
        {.name = "OpenAsWindow", .sender = kUICore, .reply = "true"},
        {.name = "GetWindowState", .reply = "Window"},
        {.name = "OpenAsWindow", .sender = kUICore, .reply = "true"},
        {.name = "ShowBottomBarWithClose", .payload = "<bar><text>Offline</text></bar>", .reply = "true"},
        {.name = "RemoveBottomBarWithClose", .payload = "<bar/>", .reply = "true"},
        {.name = "DisableMainWindowToHide", .reply = "true"},
        {.name = "EnableMainWindowToHide", .reply = "true"},
        {.name = "HandleTopNavDrag", .sender = kUICore, .reply = "true"},
        {.name = "GetWindowSizeMode", .reply = "NORMAL"},
        {.name = "IsMenuItemWithContextEnabled", .payload = "<context>QUIT_K3</context>", .reply = "true"},
        {.name = "ShowTrayNotificationIcon", .payload = "<d><value>true</value></d>", .reply = "true"},
        {.name = "HandleSettingsClick", .sender = kUICore, .reply = "true"},
        {.name = "ActiveContainer", .payload = "<data><activeContainer>modal</activeContainer></data>",
         .sender = kUICore, .reply = "true"},
        {.name = "ShouldEnableUR", .reply = "false"},
        {.name = "IsModalAlertVisible", .reply = "true"},
        {.name = "ApplyStageRedirectedColour", .reply = "true"},
        {.name = "ShowUserProfilePic", .payload = "<pic><url>https://example.com/a.png</url></pic>", .reply = "true"},
        {.name = "Start24HrWorkflow", .reply = "true"},
        {.name = "HandleMessageFromAvatar", .payload = "<event><UserAction>showProfileMenu</UserAction></event>",
         .sender = kUICore, .reply = "true"},
        {.name = "HideWindow", .reply = "true"},
        // Dialogs and notifications
        {.name = "ShowAlert",
         .payload = "<AlertData><showIcon>true</showIcon><alertText>Offline</alertText><onActionMessage>OnRetry"
                    "</onActionMessage><context>c1</context><okText>Retry</okText></AlertData>",
         .reply = "true"},
        {.name = "ShowContinueOfflineBar",
         .payload = "<AlertData><alertText>Offline</alertText><onActionMessage>OnRetry</onActionMessage>"
                    "<okText>Retry</okText></AlertData>",
         .reply = "true"},
        {.name = "ShowAlertWithList",
         .payload = "<AlertWithList><type>modal</type><heading>Sync stopped</heading><subHeading>Some files could not "
                    "be synced.</subHeading><okText>Retry</okText><cancelText>Later</cancelText><onActionMessage>"
                    "OnSyncAlert</onActionMessage><context>ctx-42</context><sendViaMainThread>true</sendViaMainThread>"
                    "<ActionReceiverClientInfo><id>AppA</id><version>1.0</version><instanceId>I-1</instanceId>"
                    "</ActionReceiverClientInfo></AlertWithList>",
         .reply = "true", .answers = [](ModalScript& user) { user.pressButtonTitled("Retry"); },
         .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.h->standIn("AppA").count("OnSyncAlert"), 1u); }},
        {.name = "ShowTrayNotification",
         .payload = "<TrayNotificationData><title>Synced</title><message>All done</message><notificationID>n1"
                    "</notificationID><onActionMessage>OnTray</onActionMessage></TrayNotificationData>",
         .reply = "true"},
        {.name = "SendToNotificationCenter", .payload = "<note><text>hi</text></note>", .reply = "<undefined/>"},
        {.name = "RemoveFromNotificationCenter", .payload = "<note><id>7</id></note>", .reply = "<undefined/>"},
        {.name = "ShowProxyDialog", .reply = "true"},
        {.name = "ProxyDialogSubmitClick", .payload = "<data><username>pat</username><password>x</password></data>",
         .sender = kUICore, .reply = "Success"},
        {.name = "ShowIdxErrorDialog", .payload = "<AlertData><context>IdxErrorVRQInvalid</context></AlertData>",
         .reply = "true"},
        {.name = "IDXErrorRetry", .payload = "<ctx>1</ctx>", .sender = kUICore},
        {.name = "ShowWaitingSpinner", .reply = "true"},
        {.name = "HideWaitingSpinner", .reply = "true"},
        {.name = "HideWaitingSpinner2", .reply = "true"},
        {.name = "ErrorDialogAcceptClick", .sender = kUICore, .reply = "Success"},
        {.name = "ErrorDialogCancelClick", .sender = kUICore, .reply = "Success"},
        {.name = "ShowAuthenticationPrompt", .payload = "<message><url>https://files.example.com:8443/dav/x</url></message>",
         .reply = "data(status=success,username=ann,password=pw-1)",
         .answers = [](ModalScript& user) { user.typeText(0, "ann").typeText(1, "pw-1").pressButton(0); }},
        {.name = "RemoveAuthenticationPrompt", .reply = "<undefined/>"},
        // Preferences, account and asset drive
        {.name = "CreatePreferenceWindow", .payload = "<prefWindow><width>600</width></prefWindow>", .sender = kUICore},
        {.name = "CreateGeneralPrefsMetaData", .sender = kUICore,
         .check = [](OffMainThreadTest& s) { EXPECT_NE(s.reply.find("tabName=\"General\""), std::string::npos) << s.reply; }},
        {.name = "CreateGeneralPrefsView", .sender = kUICore},
        {.name = "ShowingPreferences", .sender = kUICore},
        {.name = "ShowingPanelPreferences", .payload = "<panel><id>Apps</id></panel>", .sender = kUICore},
        {.name = "HandleMessgeFromGeneralPrefView",
         .payload = "<event><UserAction>attachWindowToMenuBar</UserAction><Value>true</Value></event>", .sender = kUICore,
         .reply = "true"},
        {.name = "OpenHelpLink", .sender = kUICore, .reply = "true"},
        {.name = "HidePreferencesView", .sender = kUICore, .reply = "true"},
        {.name = "CreateIdxView", .payload = "<IdxViewXml><IdxUrl>https://id.example.com/a?b=1&amp;c=2</IdxUrl></IdxViewXml>",
         .reply = "true"},
        {.name = "HideIdxView", .reply = "true"},
        {.name = "ShowIdxView", .reply = "true"},
        {.name = "DestroyIdxView", .reply = "true"},
        {.name = "CreateType3IdxView",
         .payload = "<IdxViewXml><IdxUrl>https://id.example.com/a?b=1&amp;c=2</IdxUrl></IdxViewXml>", .reply = "true"},
        {.name = "ShowType3IdxView", .reply = "true"},
        {.name = "HideType3IdxView", .reply = "true"},
        {.name = "CreateOXMView", .reply = "true"},
        {.name = "UpdateOXMView", .payload = "<OxmViewXml><errorType>errorAuthFailed</errorType></OxmViewXml>",
         .reply = "true"},
        {.name = "ShowOXMView", .reply = "true"},
        {.name = "IsOxmLoginScreenShown", .reply = "true"},
        {.name = "OnOxmLoginScreenLoaded", .sender = kUICore, .reply = "Success"},
        {.name = "HideOXMView", .reply = "true"},
        {.name = "OXMSignInEventHandle", .payload = "<data><action>SignInOxmUser</action><user>ann</user></data>",
         .sender = kUICore},
        {.name = "UpdateAccessToken", .reply = "Success"},
        {.name = "GetUserProfileXml", .sender = "HomePanel_BL",
         .check = [](OffMainThreadTest& s) { EXPECT_NE(s.reply.find("<Email>ada@example.com</Email>"), std::string::npos); }},
        {.name = "UpdateUserProfileXml",
         .check = [](OffMainThreadTest& s) { EXPECT_NE(s.reply.find("<Email>ada@example.com</Email>"), std::string::npos); }},
        {.name = "DisableSignOut", .reply = "true"},
        {.name = "EnableSignOut", .reply = "true"},
        {.name = "DisablePreferences", .reply = "true"},
        {.name = "EnablePreferences", .reply = "true"},
        {.name = "onNetworkPreferencesResponse",
         .payload = "<response><preferences><proxytype>1</proxytype></preferences></response>", .sender = "ProxyApplet",
         .reply = "true"},
        {.name = "GetNetworkPreferences", .sender = "AnyApplet",
         .check = [](OffMainThreadTest& s) { EXPECT_NE(s.reply.find("<proxytype>1</proxytype>"), std::string::npos) << s.reply; }},
        {.name = "ClearPrefCache", .payload = "<message><global>1</global></message>", .reply = "true"},
        {.name = "updateAlwaysUpToDateCheckBox",
         .payload = "<message><checkState>OFF</checkState><featureState>disabled</featureState></message>",
         .reply = "true"},
        {.name = "GetPreferenceValueForKey",
         .payload = "<prefs><key>lastTabVisited</key><default>none</default><global>false</global></prefs>",
         .reply = "HomePanel_UI"},
        {.name = "FilesEnabled", .reply = "true"},
        {.name = "FxsOxmEnabled", .payload = "<data><value>true</value></data>", .reply = "true"},
        {.name = "FxsAutoMountEnabled", .payload = "<data><value>true</value></data>", .reply = "true"},
        {.name = "AdminOxmPreferences",
         .payload = "<AdminOxmPrefs><oxmHost>admin.example</oxmHost><oxmPort>4503</oxmPort><oxmUseSsl>true</oxmUseSsl>"
                    "<oxmDrive>a:</oxmDrive><oxmDamRoot>/content/admin</oxmDamRoot></AdminOxmPrefs>",
         .reply = "true"},
        {.name = "FxsOxmPreferences",
         .payload = "<FxsOxmPreferences><oxmHost>fxs.example</oxmHost><oxmPort>4504</oxmPort><oxmDrive>f:</oxmDrive>"
                    "<oxmUseSsl>false</oxmUseSsl><damRoot>/content/fxs</damRoot></FxsOxmPreferences>",
         .reply = "true"},
        {.name = "FetchOxmPreferences",
         .check = [](OffMainThreadTest& s) { EXPECT_NE(s.reply.find("<host>admin.example</host>"), std::string::npos) << s.reply; }},
        {.name = "OxmUriHandlerMount", .reply = "Success"},
        {.name = "OxmLoginSuccess", .reply = "Success"},
        {.name = "OnOxmDriveMounted", .reply = "Success"},
        {.name = "OnOxmDriveUnMounted", .reply = "Success"},
        {.name = "OnFetchCredentialFound", .reply = "Success"},
        {.name = "OnMountFailed", .reply = "Success", .answers = [](ModalScript& user) { user.pressButton(0); }},
        {.name = "OnUnMountFailed", .reply = "Success", .answers = [](ModalScript& user) { user.pressButton(0); }},
        {.name = "OnUriHandlerFailed", .reply = "Success", .answers = [](ModalScript& user) { user.pressButton(0); }},
        {.name = "OnFetchCredentialsFailed", .payload = "<FetchCredentialError><Error>E42</Error></FetchCredentialError>",
         .reply = "Success", .answers = [](ModalScript& user) { user.pressButton(0); }},
        {.name = "onSignOutClicked", .reply = "<undefined/>", .answers = [](ModalScript& user) { user.pressButton(1); },
         .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.h->standIn(kBL).count("SignOutCancel"), 1u); }},
        // The self-update offered, then its dialog
        {.name = "DoSelfUpdate", .reply = "true"},
        {.name = "ShowUpdateDialog", .reply = "true", .answers = [](ModalScript& user) { user.pressButtonTitled("Update"); },
         .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.h->standIn(kBL).count("OnUpdateConfirmation"), 1u); }},
        // The messages that end the signed-in life, last; a floating list alert goes with the user.
        {.name = "ShowAlertWithList",
         .payload = "<AlertWithList><type>float</type><heading>Storage almost full</heading><okText>OK</okText>"
                    "</AlertWithList>",
         .reply = "true",
         .check = [](OffMainThreadTest&) { EXPECT_NE(k3platform::dumpScreen().find("Storage almost full"), std::string::npos); }},
        {.name = "SigningOut", .reply = "<undefined/>",
         .check = [](OffMainThreadTest& s) {
             // The row before showed this floating alert and checked that it was on screen;
             // signing out has to take it away.
             EXPECT_EQ(k3platform::dumpScreen().find("Storage almost full"), std::string::npos);
             EXPECT_EQ(s.sentByRow("SignOutComplete").size(), 1u);
             // The same query answered "0" earlier in the sweep. It is sent from the main thread
             // here, because checks run after the sender thread has finished the row.
             EXPECT_EQ(s.h->send("CurrentNotificationIcon"), "4") << "offline";
             // The profile that earlier rows could read is no longer handed out once the user is
             // signed out.
             EXPECT_EQ(s.h->send("GetUserProfileXml"), "<undefined/>");
         }},
        {.name = "OnQuitConfirmationDone", .reply = "true"},
        {.name = "OnUIQuitConfirmation", .payload = "<data><quit>applicationShouldTerminate</quit></data>",
         .reply = "true", .check = [](OffMainThreadTest& s) { EXPECT_EQ(s.sentByRow("ShuttingDown").size(), 1u); }},
    };
    return rows;
}

TEST_F(OffMainThreadTest, EveryHandledMessageFromAnotherHostThreadTouchesTheWindowSystemOnlyOnTheMainThread) {
    // A set, because a name may have several rows: OpenAsWindow and ShowAlertWithList occur twice.
    std::set<std::string> named;
    for (const Row& row : sweepTable()) named.insert(row.name);
    const std::vector<std::string> handled = MessageHandler().names();
    // Fails in both directions: for a handled message without a row, and for a row whose message
    // is no longer handled. It is fatal because a sweep with gaps would prove little.
    ASSERT_EQ(named, std::set<std::string>(handled.begin(), handled.end())) << "the table names every handled message";

    // One sender for the whole sweep, so the rows arrive from the same host thread, one after the
    // other.
    SenderThread sender;
    for (const Row& row : sweepTable()) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard guard(lock);
            // Set under the lock before the message goes out, so that a fault on any thread is
            // filed under this row.
            current = row.name;
        }
        // Shared with the responder, which uses up the answers, while the test keeps its own
        // reference to ask what was left over.
        auto user = std::make_shared<ModalScript>();
        // A row without answers leaves the script empty, so a modal session that it opens counts
        // as a miss.
        if (row.answers) row.answers(*user);
        // Installed for this pass of the loop only; its destruction at the end keeps a leftover
        // answer from reaching the next row.
        k3platform::ScopedModalResponder responder(user);
        // Has to be taken before the message is sent, or the module's immediate messages would
        // fall outside the section that sentByRow searches.
        rowStart = h->host().trace().size();
        reply.clear();
        // Capturing by reference is sound because run() does not return until the job has ended,
        // even when it reports that the time was exceeded.
        EXPECT_TRUE(sender.run([&] { reply = h->send(row.name, row.payload, row.sender); })) << "no answer in time";
        // What the message queued on the main loop (its own answers among them) runs now.
        while (h->pump() > 0) {
        }
        // Not every row fixes its reply. Those without one still have to pass the test against
        // "<error/>" below.
        if (row.reply) {
            EXPECT_EQ(shape(reply), *row.reply);
        }
        EXPECT_NE(reply, "<error/>");
        // An answer still in the script means that the expected dialog never opened, or opened
        // fewer times than planned.
        EXPECT_EQ(user->remaining(), 0u) << "left unanswered";
        // A miss is a session that the script had no fitting answer for. front() is evaluated only
        // on failure, when there is at least one entry.
        EXPECT_TRUE(user->misses().empty()) << user->misses().front();
        // Runs after the main loop has been emptied, so messages and deliveries that the handler
        // queued are already counted.
        if (row.check) row.check(*this);
    }
    std::lock_guard guard(lock);
    // Reported from the main thread at the end. The row's scoped trace is gone by then, which is
    // why each text carries the row name itself.
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

// Ends the test process when a deadlock keeps it from finishing, instead of
// letting it hang until ctest's limit.
class Watchdog {
public:
    // Allows 30 seconds from construction to the end of the enclosing scope, waits and joins
    // included. Only the pointer to the text is kept, so pass a string literal or something that
    // lives as long.
    explicit Watchdog(const char* what)
        : m_thread([this, what] {
              std::unique_lock lock(m_mutex);
              // With a predicate, wait_for returns the predicate's value: false means that the
              // time ran out with m_done still unset. A spurious wake-up does not end the wait.
              if (!m_wake.wait_for(lock, 30s, [this] { return m_done; })) {
                  std::fprintf(stderr, "deadlock: %s\n", what);
                  // A deadlocked main thread can't be unwound or made to fail its test, so the
                  // process is ended. The message goes to stderr first to say which wait was
                  // stuck.
                  std::abort();
              }
          }) {}
    // Reached on a normal end and on an early return from a failed fatal check alike; it wakes the
    // thread, so a finished test doesn't wait out the 30 seconds.
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    // Last member, since its function locks m_mutex as soon as it starts.
    std::thread m_thread;
};

// The main web view is made on a host thread (the service started again) while
// the main thread makes it too (the renderer ended). The page reports ready
// from inside the first one, on its thread, and that report runs on the main
// thread: the main thread, waiting for the view, must serve it.
TEST_F(OffMainThreadTest, AViewMadeOnAHostThreadWhileTheMainThreadMakesOneToo) {
    // Two signals that bring about the overlap: inside says that the host thread is in the middle
    // of creating its view, mainEntering that the main thread is about to begin its own.
    std::atomic<bool> inside{false}, mainEntering{false};
    const std::thread::id mainThread = std::this_thread::get_id();
    // Replaces the reply for both creations. It runs on the thread that asks for the view, so the
    // thread id tells the two apart.
    h->standIn(kUICore).on("CreateView", [&](const k3host::HostMessage&) -> k3host::Reply {
        if (std::this_thread::get_id() != mainThread) {
            // Announces the first creation and then holds it open until the main thread has moved
            // on. The main thread's request therefore meets a creation in progress.
            inside = true;
            while (!mainEntering) std::this_thread::yield();
            // Sent from inside the unfinished creation. The report needs the main thread, and the
            // main thread needs this creation to end: if it waited without serving its loop,
            // neither could go on.
            EXPECT_EQ(h->send("onDOMReady", "", kUICore), "true");
        }
        // Each creation receives an id of its own.
        return k3host::Host::newGuid();
    });
    Watchdog watchdog("two view creations");
    // A plain string is enough: the thread writes it and the test reads it after the join.
    std::string started;
    std::atomic<bool> answered{false};
    std::thread serviceStart([&] {
        started = h->send("any.odcs.app.Launched", "", kODCS);
        answered = true;
    });
    // Serves the main loop meanwhile, because the host thread may need the main thread before it
    // reaches CreateView.
    ASSERT_TRUE(h->pumpUntil([&] { return inside.load(); }));
    // Raised just before the call, so the ready report may come shortly before the main thread
    // starts waiting or during the wait; both have to work.
    mainEntering = true;
    EXPECT_EQ(h->send("OnRenderProcessTerminated", "<isReload>false</isReload>"), "1");
    // The join comes after this and not in its place: join blocks without serving the main loop,
    // and the start still in progress may depend on that loop.
    ASSERT_TRUE(h->pumpUntil([&] { return answered.load(); }));
    serviceStart.join();
    EXPECT_EQ(started, "Success");
    EXPECT_EQ(h->standIn(kUICore).count("CreateView"), 2u + 1u) << "start-up, the service's start, the renderer's end";
}

// The renderer ended: the view made again on the main thread waits for its page
// before it is initialised. The page reports ready from a thread of its own,
// so the report runs on the main thread while the main thread waits for it.
TEST_F(OffMainThreadTest, TheMainThreadWaitingForThePageServesItsReadyReport) {
    // One thread per created view. They are kept so that they can be joined before the variables
    // they refer to go out of scope.
    std::vector<std::thread> pages;
    std::atomic<int> reported{0};
    h->standIn(kUICore).on("CreateView", [&](const k3host::HostMessage&) -> k3host::Reply {
        // The thread is started and the creation is answered at once, so the report arrives
        // independently of the call that made the view.
        pages.emplace_back([&] {
            h->send("onDOMReady", "", kUICore);
            // Counted after send has returned, that is, once the report has been handled and not
            // merely sent.
            ++reported;
        });
        return k3host::Host::newGuid();
    });
    // Three states: empty means that no INIT arrived, otherwise it tells whether the ready report
    // had been handled when the first one did.
    std::optional<bool> readyBeforeInit;
    h->standIn("K3Container_UI").on("INIT", [&](const k3host::HostMessage&) -> k3host::Reply {
        // Samples the log at the moment of the first INIT. Looking after the test would not show
        // the order, as both events have happened by then.
        if (!readyBeforeInit) readyBeforeInit = h->logged("onDOMReady Received");
        return std::string("true");
    });
    // Clears what start-up logged, so that an earlier ready report can't be taken for the one
    // awaited here.
    h->host().log().clear();
    Watchdog watchdog("a view waiting for its page");
    EXPECT_EQ(h->send("OnRenderProcessTerminated", "<isReload>true</isReload>"), "1");
    // Serves the loop until the reports have come back. The joins after it find threads that are
    // done or about to end, so the main thread doesn't block on one that needs it.
    ASSERT_TRUE(h->pumpUntil([&] { return reported == int(pages.size()); }));
    for (std::thread& page : pages) page.join();
    // Fatal because the next line dereferences the optional; it also tells a missing INIT from one
    // that came too early.
    ASSERT_TRUE(readyBeforeInit.has_value());
    EXPECT_TRUE(*readyBeforeInit) << "the view was initialised before its page was ready";
}

// A hidden start at login waits on the main thread for the service's start,
// which the module handles on the host thread that delivers it. What that
// handling sends can come back as a message that runs on the main thread: it
// is served while the start waits, and the start goes on once it is handled.
TEST(HiddenStartTest, WaitsForTheServicesStartServingWhatItNeedsOfTheMainThread) {
    // This case builds its own harness, because the fixture's set-up always performs a visible
    // start.
    HarnessOptions options;
    options.commandLine = {{"onOSstartup", "true"}};
    HostHarness h(options);
    ASSERT_TRUE(h.started()) << h.host().error();
    h.countOwnServicesOnly();
    ASSERT_TRUE(h.installService());
    h.answer("K3Prefs_CoreExt", "GetValue", "false");  // launch at login off
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> asked{false};
    // The module sends this while it handles the service's start. Asking something back from
    // within the reply creates the nested need for the main thread.
    h.standIn(kBL).on("tsrc.core.AppletUnRegistration", [&](const k3host::HostMessage&) -> k3host::Reply {
        // Only a call on a host thread creates that need; on the main thread the question would be
        // answered directly and prove nothing.
        if (std::this_thread::get_id() != mainThread) {
            h.send("IsQuitEnabled");
            // Set after IsQuitEnabled has returned, so a true value shows that the question was
            // served while the hidden start was under way.
            asked = true;
        }
        return std::string();
    });
    Watchdog watchdog("a hidden start");
    // A hidden start yields no window pointer; its answer is "false".
    EXPECT_EQ(h.startUp(), "false");
    ASSERT_TRUE(h.pumpUntil([&] { return asked.load(); }));
    // Collects the two steps in the order they were logged and ignores other lines. A reversed,
    // missing or repeated step gives a different vector and fails the comparison below.
    std::vector<std::string> order;
    for (const auto& line : h.host().log().entries()) {
        for (const char* step : {"Sent Applets for Registration to Container BL", "quitting UI rook"})
            if (line.text.find(step) != std::string::npos) order.push_back(step);
    }
    // The registration belongs to the handling of the service's start and the quitting to what
    // follows the wait, so this order shows that the start did not go on too early.
    EXPECT_EQ(order, (std::vector<std::string>{"Sent Applets for Registration to Container BL", "quitting UI rook"}));
}

} // namespace
} // namespace k3test
