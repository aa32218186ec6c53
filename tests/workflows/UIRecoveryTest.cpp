// UI failure recovery through processMessage: renderer ends re-create the web
// view up to the helper limit, then the module quits; failed creations spend
// a budget of three; the local error page and the slow-load screen's buttons.
#include "WorkflowFixture.h"

#include "host/Host.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Workspace.h"
#include "utils/ProcessUtils.h"
#include "window/UIManager.h"

#include <atomic>
#include <optional>
#include <thread>

using k3test::WorkflowTest;

namespace {

// The linked module's options with the host's service hub switched on. The recovery depends on
// whether a desktop service is running, and the hub's socket path is what ties such a service to
// this host.
k3test::HarnessOptions withServices() {
    k3test::HarnessOptions o = k3test::linkedModule();
    o.serviceHub = true;
    return o;
}

// Moves virtual time on while a test waits in a timed step of the main thread
// (the view's document wait, the pause before a re-creation).
class ClockTicker {
public:
    ClockTicker() : m_thread([this] {
        while (m_run) {
            // Each turn moves virtual time on by 50 ms and sleeps about 200 microseconds of real
            // time. A pause of 300 ms is therefore over after six turns, in a few real
            // milliseconds.
            k3platform::Clock::advance(k3platform::Milliseconds(50));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }) {}
    ~ClockTicker() {
        // The flag has to be cleared before the join, or the loop would not end. The join itself
        // is required, since destroying a std::thread that is still joinable terminates the
        // program.
        m_run = false;
        m_thread.join();
    }

private:
    // Members are initialised in the order they are declared, so m_run has to stay above m_thread:
    // the thread reads it as soon as it starts.
    std::atomic<bool> m_run{true};
    std::thread m_thread;
};

// The tests run on virtual time, with a service installed but not yet running and with no view. A
// test that needs the service calls startService(), and one that passes through a timed step adds
// a ClockTicker, which ends with the test body and so before the clock is removed.
struct UIRecoveryTest : WorkflowTest {
    k3test::HarnessOptions options() override { return withServices(); }

    void SetUp() override {
        // The virtual clock is in place before the module starts, so the module does not take
        // times from two different clocks.
        clock.emplace();
        WorkflowTest::SetUp();
        // The process table is this host's own services only.
        const std::string mine = "--hostSocket=" + h->host().services().socketPath();
        // A process counts when its arguments contain this host's socket path. Services started by
        // other hosts on the machine are thus left out, and so is a process whose arguments cannot
        // be read.
        k3platform::setProcessTableFilter([mine](pid_t pid) {
            std::string area;
            return k3platform::processArgumentArea(pid, area) && area.find(mine) != std::string::npos;
        });
        ASSERT_TRUE(h->installService());
        UIManager* ui = UIManager::GetInstance();
        // The tests count views from zero, so any view from the start is destroyed and the page
        // marked as not ready. The trace and the window notes are emptied after that, as these
        // steps may add to them.
        ui->destroyView();
        ui->m_isDOMReady = false;
        h->host().clearTrace();
        windowNotes.clear();
    }
    void TearDown() override {
        // The clock goes before the base class is torn down, so the teardown runs on real time.
        // The filter is removed last and still applies while the host shuts down.
        clock.reset();
        WorkflowTest::TearDown();
        k3platform::setProcessTableFilter(nullptr);
    }

    // A desktop service of this host that runs from now on.
    void startService() {
        const std::string exe = k3host::Host::desktopCommonFolder() +
                                "/ODS/Orbel Desktop Service.app/Contents/MacOS/Orbel Desktop Service";
        // The socket argument is the one the process filter looks for; without it the new process
        // would stay invisible to the count below. The wait is needed because a successful spawn
        // does not mean that the process is already listed.
        ASSERT_TRUE(k3platform::spawnProcess(exe, {"--hostSocket=" + h->host().services().socketPath()}).started);
        ASSERT_TRUE(h->pumpUntil(
            [] { return BrennUtils::ProcessUtils::GetUserProcessInstancesCount("Orbel Desktop Service", false) > 0; }));
    }
    size_t sentTo(const std::string& target, const std::string& name) {
        size_t n = 0;
        // The target has to be compared because a name can go to more than one receiver.
        // OnRenderProcessTerminated, for instance, is forwarded to the business logic and is also
        // sent to the module itself after a failed creation.
        for (const auto& m : h->sent(name)) n += m.targetID == target ? 1 : 0;
        return n;
    }
    size_t views() { return sentTo("K3Container_UICore", "CreateView"); }
    // The analytics events that went through the business-logic applet, their XML.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const auto& m : h->sent("SendAnalyticsForRook")) out.push_back(m.xmlData);
        return out;
    }

    std::optional<k3platform::ScopedVirtualClock> clock;
};

TEST_F(UIRecoveryTest, RendererEndsReCreateTheViewTenTimesThenTheModuleQuits) {
    startService();
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        // The flag is set again in every round, so the check two lines down shows that this
        // renderer end reset it and not an earlier one.
        UIManager::GetInstance()->m_isDOCReady = true;
        // With isReload false the view is not initialised, so there is no wait for the document
        // and the test needs no ClockTicker.
        EXPECT_EQ(h->send("OnRenderProcessTerminated", "<isReload>false</isReload>"), "1");
        EXPECT_FALSE(UIManager::GetInstance()->m_isDOCReady);
        EXPECT_EQ(views(), size_t(i));
        EXPECT_EQ(sentTo("K3Container_BL", "OnRenderProcessTerminated"), size_t(i));
    }
    const auto toBL = h->sent("OnRenderProcessTerminated");
    EXPECT_FALSE(toBL.back().isAsync);
    EXPECT_EQ(toBL.back().xmlData, "");
    // Nobody is signed in: no profile picture is asked for.
    EXPECT_EQ(h->sent("ShowUserProfilePic").size(), 0u);
    EXPECT_TRUE(events().empty());

    // The limit is 10, so the 11th end is the first to exceed it. The number of views stays at 10,
    // and from here on each end adds one analytics event and one quit request, which is the i - 10
    // in the checks.
    for (int i = 11; i <= 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h->send("OnRenderProcessTerminated", "<isReload>false</isReload>"), "1");
        EXPECT_EQ(views(), 10u);
        EXPECT_EQ(events().size(), size_t(i - 10));
        EXPECT_NE(events().back().find("TSRC_CEF_HELPER_FAILED"), std::string::npos);
        const auto quit = h->delivered("OnUIQuitConfirmation");
        ASSERT_EQ(quit.size(), size_t(i - 10));
        // The module sends the quit request to itself, synchronously and on the main thread, so it
        // has been handled by the time the reply arrives.
        EXPECT_FALSE(quit.back().isAsync);
        EXPECT_TRUE(quit.back().mainThread);
        EXPECT_EQ(quit.back().sourceID, "K3Container_UINative");
    }
    EXPECT_TRUE(h->logged("cefHelperCountDueToRelaunch > cefHelperCountDueToRelaunchThreshold. Unable to launch CEF "
                          "helper after retries."));
    EXPECT_TRUE(context()->shuttingDown);
    EXPECT_EQ(h->sent("ShuttingDown").size(), 2u);
}

TEST_F(UIRecoveryTest, WithoutTheServiceNothingIsReCreatedButTheEndStillCounts) {
    // Without a running service the reply is "0" and nothing is forwarded, but the ten ends use up
    // the limit. The next one, with the service running, is the 11th and leads straight to the
    // quit without a view.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(h->send("OnRenderProcessTerminated"), "0");
    EXPECT_EQ(views(), 0u);
    EXPECT_EQ(sentTo("K3Container_BL", "OnRenderProcessTerminated"), 0u);
    startService();
    EXPECT_EQ(h->send("OnRenderProcessTerminated"), "1");
    EXPECT_EQ(views(), 0u);
    EXPECT_EQ(h->delivered("OnUIQuitConfirmation").size(), 1u);
}

TEST_F(UIRecoveryTest, OnlyAnIsReloadOfFalseSkipsTheInitialisation) {
    startService();
    // Most rows initialise the view, which waits for its document in virtual time. Something has
    // to move that time on while send() blocks the main thread.
    ClockTicker ticker;
    struct Case {
        const char* payload;
        bool initialised;
    };
    // The element is found at any depth, and the exact text false is what skips INIT. An empty
    // payload, another value or text that is not XML counts as a reload with initialisation.
    const Case cases[] = {{"", true},
                          {"<isReload>true</isReload>", true},
                          {"<isReload>false</isReload>", false},
                          {"<isReload>yes</isReload>", true},
                          {"<x><isReload>false</isReload></x>", false},
                          {"not xml", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // The rows share one module, so the counts are compared with those before the row. The six
        // rows stay below the limit of ten renderer ends; more than four further rows would run
        // into the quit.
        const size_t before = views(), inits = sentTo("K3Container_UI", "INIT");
        EXPECT_EQ(h->send("OnRenderProcessTerminated", c.payload), "1");
        EXPECT_EQ(views(), before + 1);
        EXPECT_EQ(sentTo("K3Container_UI", "INIT"), inits + (c.initialised ? 1 : 0));
    }
}

TEST_F(UIRecoveryTest, TheProfilePictureIsAskedForWithATokenAndTheAvatarFeature) {
    startService();
    signIn();
    EXPECT_EQ(h->send("OnRenderProcessTerminated", "<isReload>false</isReload>"), "1");
    const auto pic = h->sent("ShowUserProfilePic");
    ASSERT_EQ(pic.size(), 1u);
    EXPECT_TRUE(pic[0].isAsync);
    // The user is still signed in, so the feature switch alone decides here. The count stays at
    // the 1 from the first renderer end.
    context()->avatarFeatureEnabled = false;
    EXPECT_EQ(h->send("OnRenderProcessTerminated", "<isReload>false</isReload>"), "1");
    EXPECT_EQ(h->sent("ShowUserProfilePic").size(), 1u);
}

TEST_F(UIRecoveryTest, FailedCreationsSpendABudgetOfThree) {
    startService();
    // The first view is made without initialisation. It accounts for the + 1 in the view count and
    // leaves the INIT count at 0.
    UIManager::GetInstance()->createView(false);
    ClockTicker ticker;
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const auto started = k3platform::Clock::now();
        EXPECT_EQ(h->send("UICreationFailed"), "true");
        // For i from 1 to 3 each failure brings one more re-creation. The fourth finds the budget
        // spent, so the counts stay at 3 although the reply is still "true".
        const size_t made = i <= 3 ? size_t(i) : 3u;
        EXPECT_EQ(sentTo("PYX_UIX", "detachParentWindow"), made);
        const auto again = h->delivered("OnRenderProcessTerminated");
        ASSERT_EQ(again.size(), made);
        if (i <= 3) {
            // The re-creation comes after a pause of at least 300 ms of virtual time. The fourth
            // failure is left out of the check, as nothing is re-created then.
            EXPECT_GE(k3platform::Clock::now() - started, k3platform::Milliseconds(300));
        }
        EXPECT_EQ(again.back().xmlData, "<isReload>false</isReload>");
        EXPECT_TRUE(again.back().mainThread);
        EXPECT_FALSE(again.back().isAsync);
        // The module sends itself the message with which a renderer end is reported, but with no
        // source ID. The re-creation thus takes the same route as after a renderer end.
        EXPECT_EQ(again.back().sourceID, "");
        // Each re-creation takes the sign-in path: no initialisation.
        EXPECT_EQ(views(), made + 1);
        EXPECT_EQ(sentTo("K3Container_UI", "INIT"), 0u);
    }
}

TEST_F(UIRecoveryTest, AfterASignOutNoCreationIsRetried) {
    startService();
    ApplicationContext::GetInstance()->viewRecreateBudget = 0;  // what the sign-out does
    EXPECT_EQ(h->send("UICreationFailed"), "true");
    EXPECT_TRUE(h->delivered("OnRenderProcessTerminated").empty());
    EXPECT_TRUE(h->sent("detachParentWindow").empty());
}

TEST_F(UIRecoveryTest, TheErrorPageIsTheProductsLocalFileWithItsTextsAndActions) {
    h->host().localisation().setText("$$$/TSRC/ErrorScreen/Initilization/Title", "Something went wrong");
    h->host().localisation().setText("$$$/TSRC/ErrorScreen/Initilization/PrimaryButton", "Relaunch");
    h->host().localisation().setText("$$$/TSRC/ErrorScreen/Initilization/SecondaryButton", "Get help");

    EXPECT_EQ(h->send("TSUiErrorHandler", "<error>x is undefined</error>"), "true");
    EXPECT_TRUE(h->logged("Got error in Javascript in UI: <error>x is undefined</error>"));
    const auto change = h->sent("changeURL");
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].targetID, "K3Container_UICore");
    const std::string& xml = change[0].xmlData;
    const size_t open = xml.find("<url>"), close = xml.find("</url>");
    ASSERT_NE(open, std::string::npos) << xml;
    // The 5 is the length of "<url>", so the cut starts just behind the tag and its length leaves
    // the tag out again. With open at 10 and close at 40 it takes 25 characters from position 15.
    const std::string url = xml.substr(open + 5, close - open - 5);
    EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
    EXPECT_EQ(url.find("file:////"), std::string::npos) << url;
    const std::string tail = "/Orbel%20Tessaro/TSR/resource/UICore/error.html";
    ASSERT_GE(url.size(), tail.size());
    EXPECT_EQ(url.substr(url.size() - tail.size()), tail) << url;
    EXPECT_EQ(url.find(' '), std::string::npos);
    EXPECT_NE(xml.find("<guid>" + h->host().instanceID() + "</guid>"), std::string::npos) << xml;

    EXPECT_EQ(h->send("TSUiErrorInitialized"), "<undefined/>");
    const auto config = h->sent("ErrorConfig");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0].targetID, "K3Container_UI");
    const std::string& data = config[0].xmlData;
    const std::vector<std::string> inOrder = {"<title>Something went wrong</title>", "<primarybutton>Relaunch</primarybutton>",
                                              "<primarybuttonaction>relaunchWithoutConfirm</primarybuttonaction>",
                                              "<secondarybutton>Get help</secondarybutton>",
                                              "<secondarybuttonaction>getHelpInitialization</secondarybuttonaction>"};
    // Each search starts where the previous piece ended, so the loop checks the order of the
    // elements as well as their presence.
    size_t at = 0;
    for (const auto& piece : inOrder) {
        const size_t found = data.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << " in " << data;
        at = found + piece.size();
    }
}

TEST_F(UIRecoveryTest, TheErrorPagesButtons) {
    h->host().localisation().setText("$$$/TSRC/ErrorScreen/Initilization/GetHelp", "https://help.example.com/init");
    // The list of opened addresses is kept outside the module and would otherwise still hold those
    // of earlier tests.
    k3platform::Workspace::reset();

    EXPECT_EQ(h->send("relaunchWithoutConfirm"), "<undefined/>");
    h->pump();
    const auto done = h->sent("RelaunchConfirmationDone");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].isAsync);
    EXPECT_EQ(h->standIn("K3Container_BL").count("RelaunchConfirmationDone"), 1u);

    EXPECT_EQ(h->send("getHelpInitialization"), "<undefined/>");
    // The expected address goes through the same function that adds the tracking query, so the
    // test does not depend on the form of that query.
    EXPECT_EQ(k3platform::Workspace::openedURLs(),
              std::vector<std::string>{BrennUtils::ProcessUtils::AppendTrackingQuery("https://help.example.com/init")});

    const size_t before = traceSize();
    // The button is acknowledged with a log line. No relaunch, analytics event or further address
    // follows, so the count of opened addresses stays at the 1 from the help button.
    EXPECT_EQ(h->send("repairInstallation"), "<undefined/>");
    EXPECT_TRUE(h->logged("Handling Repair Installation from intiailization failed screen"));
    EXPECT_TRUE(k3test::only(timeline(before), {"RelaunchConfirmationDone", "SendAnalyticsForRook"}).empty());
    EXPECT_EQ(k3platform::Workspace::openedURLs().size(), 1u);
}

TEST_F(UIRecoveryTest, TheSlowLoadScreensButtons) {
    h->host().localisation().setText("$$$/TSRC/LoadDelay/loadTimeDelayHelpURL", "https://help.example.com/slow");
    k3platform::Workspace::reset();

    EXPECT_EQ(h->send("HandleGlobalSpinnerMessage", "<d><Action>delayMessageDisplay</Action></d>"), "true");
    ASSERT_EQ(events().size(), 1u);
    EXPECT_NE(events()[0].find("TSRC_DELAY_MSG_DISPLAY"), std::string::npos);
    EXPECT_TRUE(h->logged("LoadTimeLogs : TSRLoadDelay: Screen shown"));

    // Relaunch: the click event first, then the relaunch as its confirmation decides.
    const size_t before = traceSize();
    h->send("EnableQuit");
    EXPECT_EQ(h->send("HandleGlobalSpinnerMessage", "<d><Action>userClick</Action><Value>Relaunch</Value></d>"),
              "true");
    h->pump();
    // The click has to be reported first, because the relaunch may end the module before a later
    // event could go out.
    EXPECT_EQ(k3test::only(timeline(before), {"SendAnalyticsForRook", "RelaunchConfirmationDone"}),
              (std::vector<std::string>{"SendAnalyticsForRook", "RelaunchConfirmationDone"}));
    EXPECT_NE(events().back().find("TSRC_DELAY_MSG_CLICK"), std::string::npos);
    EXPECT_NE(events().back().find("TSRC_DELAY_MSG_CLICK_SOURCE"), std::string::npos);
    EXPECT_NE(events().back().find("Relaunch"), std::string::npos);

    EXPECT_EQ(h->send("HandleGlobalSpinnerMessage", "<d><Action>userClick</Action><Value>GetHelp</Value></d>"),
              "true");
    EXPECT_NE(events().back().find("GetHelp"), std::string::npos);
    EXPECT_EQ(k3platform::Workspace::openedURLs(),
              std::vector<std::string>{BrennUtils::ProcessUtils::AppendTrackingQuery("https://help.example.com/slow")});

    const size_t quiet = traceSize();
    // Each payload misses something: a known value, any value, the action, a known action, or the
    // XML itself. They are still answered with "true" but must cause no event, relaunch or opened
    // address.
    for (const char* payload : {"<d><Action>userClick</Action><Value>Other</Value></d>",
                                "<d><Action>userClick</Action></d>", "<d><Value>GetHelp</Value></d>",
                                "<d><Action>somethingElse</Action></d>", "not xml"}) {
        SCOPED_TRACE(payload);
        EXPECT_EQ(h->send("HandleGlobalSpinnerMessage", payload), "true");
    }
    h->pump();
    EXPECT_TRUE(k3test::only(timeline(quiet), {"SendAnalyticsForRook", "RelaunchConfirmationDone", "LocalizeData"})
                    .empty());
    EXPECT_EQ(k3platform::Workspace::openedURLs().size(), 1u);
}

} // namespace
