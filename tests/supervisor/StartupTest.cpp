// "PreTSRCStartedUp": the hidden and the visible start, with their outbound
// messages in order, and the page-readiness messages that follow.
#include "SupervisionFixture.h"

using namespace supervision;

namespace {

// Moves virtual time on from another thread while the test's thread is
// blocked inside a handler (the hidden start waits there for the service).
class Ticker {
public:
    Ticker()
        : m_thread([this] {
              while (!m_stop) {
                  // Each pass adds 100 virtual milliseconds and then sleeps about one real one, so
                  // a virtual wait of 15 seconds passes in 150 steps. The sleep gives the threads
                  // woken by a step a chance to run before the next.
                  k3platform::Clock::advance(std::chrono::milliseconds(100));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    // The flag has to be set before the join, because the loop has no other way out and the join
    // would never return.
    ~Ticker() {
        m_stop = true;
        m_thread.join();
    }

private:
    // Stays declared before m_thread: members are initialised in declaration order, and the new
    // thread reads this flag at once.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The positions of the names in the module's outbound messages, -1 when absent.
std::vector<int> positions(const std::vector<k3host::HostMessage>& sent, const std::vector<std::string>& names) {
    // The result runs parallel to names and holds first occurrences, since the inner loop stops at
    // a match. With A, B, A sent, the names A and C give 0 and -1. As -1 is less than every real
    // position, a "comes before" check alone can pass for a message that was never sent.
    std::vector<int> out;
    for (const auto& name : names) {
        int at = -1;
        for (int i = 0; i < int(sent.size()); ++i)
            if (sent[i].message == name) {
                at = i;
                break;
            }
        out.push_back(at);
    }
    return out;
}

} // namespace

TEST_F(SupervisionTest, VisibleStartRegistersTheBroadcastsCreatesTheViewAndSendsTheLaunchAnalytics) {
    bringUp();
    // The answer is set before the start because the start asks for the version; the same text
    // must come back in "SetTSRVersion" below.
    h->answer("Core", "GetCurrentApplicationVersion", "4.3.0.256");
    const std::string reply = startUp({{"kpcCodeQbs", "KPC1"}, {"qbsInstallerWorkflowID", "WF-9"},
                                       {"userGuid", "USER-1"}});
    // The pointer differs from run to run, so the reply is checked by its prefix up to "0x" and by
    // its closing tags. rfind with position 0 matches at the beginning only.
    EXPECT_EQ(compact(reply).rfind("<OutXMLData><MainWindowPtr>0x", 0), 0u) << reply;
    EXPECT_NE(compact(reply).find("</MainWindowPtr></OutXMLData>"), std::string::npos) << reply;
    h->pump();

    const auto sent = h->sent();
    EXPECT_EQ(createViews(), 1);
    const auto at = positions(sent, {"TSRC.CmdCntr.registerMsg", "GetCurrentApplicationVersion",
                                     "SetTSRVersion", "SetQBSInstallerWorkflowID",
                                     "tsrc.analytics.trk.addGlobalParams", "tsrc.analytics.trk.sendEvent"});
    // Presence is checked first: a missing first message would be -1 and still pass the order
    // check that follows.
    for (size_t i = 0; i < at.size(); ++i) EXPECT_GE(at[i], 0) << i;
    for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i;

    const auto reg = h->sent("TSRC.CmdCntr.registerMsg").front();
    EXPECT_EQ(reg.targetType, "CmdCtr");
    EXPECT_EQ(reg.targetID, "");
    EXPECT_TRUE(reg.isAsync);
    EXPECT_EQ(compact(reg.xmlData), std::string("<msgTypes><msgType sendMessageViaMainThread=\"false\">any.odcs.app.Launched</msgType>"
                               "<msgType sendMessageViaMainThread=\"false\">tsui.app.PingResponse</msgType></msgTypes>"))
        << reg.xmlData;
    EXPECT_TRUE(h->host().commandCentre().isSubscribed("any.odcs.app.Launched"));

    EXPECT_NE(h->sent("SetTSRVersion").front().xmlData.find("4.3.0.256"), std::string::npos);
    EXPECT_NE(h->sent("SetQBSInstallerWorkflowID").front().xmlData.find("WF-9"), std::string::npos);
    const auto globals = h->sent("tsrc.analytics.trk.addGlobalParams").front();
    EXPECT_EQ(globals.targetID, "Analytics_CoreExt");
    EXPECT_FALSE(globals.isAsync);
    // The exact comparison also shows that the user's GUID is not among the global parameters; it
    // is looked for in the event instead.
    EXPECT_EQ(compact(globals.xmlData), "<analyticsParams><Product_ID>KPC1</Product_ID></analyticsParams>");
    const std::string event = h->sent("tsrc.analytics.trk.sendEvent").front().xmlData;
    EXPECT_NE(event.find("KPC1"), std::string::npos) << event;
    EXPECT_NE(event.find("USER-1"), std::string::npos) << event;
    // Whether a service start has been handled by now depends on real timing, so neither count is
    // fixed. Both are reduced to 0 or 1 and must agree: no handled start, no withdrawal.
    EXPECT_EQ(sentCount("tsrc.core.AppletUnRegistration") > 0 ? 1 : 0,
              logCount(kStartHandledLine) > 0 ? 1 : 0) << "the applets are withdrawn only by a service start";
    // The monitor runs: the service is launched.
    EXPECT_TRUE(waitReal([&] { return hub().startedCount() == 1; }));
}

TEST_F(SupervisionTest, WithoutAnInstallerWorkflowIDNoneIsSetAndAnUnparsableCommandLineStartsVisibly) {
    bringUp();
    // Sent directly, because startUp() edits the host's well-formed command line and could not
    // produce this one. The start must still answer with a window and send its analytics, with an
    // empty product ID.
    const std::string reply = h->send("PreTSRCStartedUp", "<CommandLineArguments><unclosed>");
    EXPECT_NE(reply.find("<MainWindowPtr>"), std::string::npos) << reply;
    h->pump();
    EXPECT_EQ(sentCount("SetQBSInstallerWorkflowID"), 0);
    ASSERT_EQ(sentCount("tsrc.analytics.trk.addGlobalParams"), 1);
    EXPECT_EQ(compact(h->sent("tsrc.analytics.trk.addGlobalParams").front().xmlData),
              "<analyticsParams><Product_ID/></analyticsParams>");
}

TEST_F(SupervisionTest, HiddenStartAtLoginWithLaunchAtLoginOffLaunchesTheServiceAndWithdrawsTheApplets) {
    bringUp();
    // Set before the start, which reads the launch-at-login preference through "GetValue"; "false"
    // is what keeps this login start hidden.
    h->answer("K3Prefs_CoreExt", "GetValue", "false");
    std::string reply;
    {
        // startUp() blocks this thread, so drive() cannot move the clock here. The inner scope
        // ends the ticker as soon as the reply is in, and virtual time stands still again for the
        // checks.
        Ticker ticker;
        reply = startUp({{"onOSstartup", "true"}});
    }
    EXPECT_EQ(reply, "false");
    h->pump();
    EXPECT_EQ(launches(), 1);
    EXPECT_TRUE(h->logged("Received onOSstartup = true. Checking for Launch at Login Preferences"));
    const auto unregistrations = h->sent("tsrc.core.AppletUnRegistration");
    ASSERT_FALSE(unregistrations.empty());
    // The last withdrawal is the one examined, since handling a service start sends one of its
    // own.
    EXPECT_EQ(unregistrations.back().targetID, "K3Container_BL");
    EXPECT_TRUE(h->logged("quitting UI rook after Launching Headless Rook"));
    EXPECT_EQ(createViews(), 0);
    for (const char* none : {"SetTSRVersion", "tsrc.analytics.trk.addGlobalParams",
                             "tsrc.analytics.trk.sendEvent", "OnUILaunch"})
        EXPECT_EQ(sentCount(none), 0) << none;
    // The launch-at-login preference was read globally from the general domain.
    const auto reads = h->sent("GetValue");
    ASSERT_FALSE(reads.empty());
    EXPECT_NE(reads.front().xmlData.find("launchAtLogin"), std::string::npos) << reads.front().xmlData;
}

TEST_F(SupervisionTest, HiddenStartWithTheServiceRunningAndAUserSignedInAnswersFalse) {
    bringUp();
    // The instance launched to pass the command line stays quiet here.
    hub().queueBehaviour(ServiceBehaviour::Normal);
    hub().queueBehaviour(ServiceBehaviour::Silent);
    ASSERT_TRUE(spawnEarlyService());
    // The early service has to report its start before the module starts, so that it is the one
    // already running and the quiet instance comes second.
    ASSERT_TRUE(waitReal([&] { return hub().startedCount() == 1; }));
    h->answer("K3Container_BL", "GetUserProfileXml", "<profileData><Email>a@example.com</Email></profileData>");
    // "closeWindow" asks for a hidden start without being a login start, so no preference is
    // consulted. The service already runs, and the call returns without a ticker.
    EXPECT_EQ(startUp({{"closeWindow", "true"}}), "false");
    EXPECT_EQ(sentCount("GetValue"), 0) << "launchAtLogin is read only for a login start";
    const auto at = positions(h->sent(), {"tsrc.core.AppletUnRegistration", "tsrc.core.AppletRegistration",
                                          "GetUserProfileXml"});
    // These are first positions, so the first withdrawal is the service start's. If it were
    // missing, -1 would pass here, but the count of 2 below excludes that. A missing registration
    // or profile request fails its own comparison.
    EXPECT_LT(at[0], at[1]);
    EXPECT_LT(at[1], at[2]);
    EXPECT_EQ(sentCount("tsrc.core.AppletUnRegistration"), 2) << "the service start, then the withdrawal";
    EXPECT_EQ(createViews(), 0);
    EXPECT_EQ(sentCount("tsrc.analytics.trk.sendEvent"), 0);
}

TEST_F(SupervisionTest, HiddenStartWithNobodySignedInComesUpVisiblySoTheUserCanSignIn) {
    // Both the word "Undefined" and an empty profile must count as nobody signed in. Each round
    // uses a host of its own.
    for (const std::string profile : {"Undefined", ""}) {
        SCOPED_TRACE(profile);
        bringUp();
        ASSERT_TRUE(spawnEarlyService());
        ASSERT_TRUE(waitReal([&] { return hub().startedCount() == 1; }));
        h->answer("K3Container_BL", "GetUserProfileXml", profile);
        const std::string reply = startUp({{"closeWindow", "true"}});
        EXPECT_NE(compact(reply).find("<OutXMLData><MainWindowPtr>"), std::string::npos) << reply;
        h->pump();
        // The monitor may already have re-created the view by now, so one is only the lower bound.
        EXPECT_GE(createViews(), 1);
        EXPECT_EQ(sentCount("tsrc.analytics.trk.sendEvent"), 1);
        // The monitor finds the service running and handles its start a second
        // time, which re-creates the view that start-up just made.
        EXPECT_TRUE(waitReal([&] { return logCount("Simulating the Started up message") == 1; }));
        EXPECT_TRUE(waitReal([&] { return createViews() >= 2; }));
        // The same steps as TearDown(), needed between rounds: bringUp() builds the new host
        // before its assignment would destroy the old one, and installs the new process filter
        // only after that.
        h.reset();
        k3platform::setProcessTableFilter(nullptr);
    }
}

// The window that came up only for the sign-in goes with the quit that the
// sign-in causes, on the main thread, whichever thread the applet signs in on.
TEST_F(SupervisionTest, ASignInAfterAHiddenStartThatCameUpVisiblyQuitsOnTheMainThread) {
    bringUp();
    ASSERT_TRUE(spawnEarlyService());
    ASSERT_TRUE(waitReal([&] { return hub().startedCount() == 1; }));
    h->answer("K3Container_BL", "GetUserProfileXml", "");
    ASSERT_NE(compact(startUp({{"closeWindow", "true"}})).find("<MainWindowPtr>"), std::string::npos);
    // The monitor's handling of the running service enables quitting.
    ASSERT_TRUE(waitReal([&] { return logCount("EnableQuit...ODCS") == 1; }));

    std::atomic<bool> answered{false};
    std::string reply;
    // The sign-in arrives on a second thread while this one keeps pumping the main loop. Joining
    // straight away would block for good if the handler waits for work on the main thread. The
    // reply is written before the flag is set and read only after the join.
    std::thread applet([&] {
        reply = h->send("SignInComplete");
        answered = true;
    });
    while (!answered) {
        h->pump();
        std::this_thread::yield();
    }
    applet.join();
    EXPECT_EQ(reply, "<undefined/>");
    EXPECT_TRUE(h->logged("Received SignInComplete but Mode is Hidden. Sending Quit message..."));
    EXPECT_EQ(sentCount("ShuttingDown"), 1);
    // The quit replaces the usual announcement of a sign-in.
    EXPECT_EQ(sentCount("any.tsrc.app.SignedIn"), 0);
}

TEST_F(SupervisionTest, LoginStartWithLaunchAtLoginOnIsVisible) {
    bringUp();
    // No answer is set for "GetValue" here, unlike the hidden login start above, and the module
    // then takes launch at login as on.
    const std::string reply = startUp({{"onOSstartup", "true"}});
    EXPECT_NE(reply.find("<MainWindowPtr>"), std::string::npos) << reply;
    // The view, now that the window gives it a host, reads the attach preference for its pin too.
    EXPECT_EQ(sentCount("GetValue"), 3) << "launchAtLogin, then attachWindowToMenuBar for the view and the window";
    EXPECT_EQ(createViews(), 1);
    EXPECT_EQ(h->send("onDOMReady"), "true");
    EXPECT_EQ(h->send("onDOMReady"), "true");
}

TEST_F(SupervisionTest, AServiceStartBeforeThePageIsReadyIsDeferredAndReplayedByOnDOCReady) {
    bringUp();
    // The start is reported by hand; "PreTSRCStartedUp" is never sent in this test, so no launched
    // service adds messages of its own.
    EXPECT_EQ(h->send("any.odcs.app.Launched", "", "ODCS"), "Failure");
    EXPECT_TRUE(h->logged("LoadTimeLogs : Inside OnTSRCStartedUp: Doc is not ready, so returning failure"));
    EXPECT_EQ(sentCount("tsrc.core.AppletRegistration"), 0);

    // No second "any.odcs.app.Launched" is sent before the checks below, so the registration they
    // find comes from the deferred start.
    EXPECT_EQ(h->send("onDOCReady"), "true");
    const auto at = positions(h->sent(), {"tsrc.core.AppletUnRegistration", "tsrc.core.AppletRegistration"});
    // A withdrawal that was never sent would be -1 and pass the order check on the next line.
    ASSERT_GE(at[0], 0);
    EXPECT_LT(at[0], at[1]);
    EXPECT_TRUE(h->logged("Sent Applets for Registration to Container BL. Enabled Pining..."));
    EXPECT_EQ(createViews(), 0) << "the first handled start keeps the view";
    const auto registration = h->sent("tsrc.core.AppletRegistration").front();
    EXPECT_NE(registration.xmlData.find("K3Container_UINative"), std::string::npos);
    EXPECT_FALSE(registration.isAsync);

    // The page stays ready: a second "onDOCReady" changes nothing.
    const size_t before = h->sent().size();
    EXPECT_EQ(h->send("onDOCReady"), "true");
    EXPECT_EQ(h->sent().size(), before);

    // Every later start re-creates the view.
    EXPECT_EQ(h->send("any.odcs.app.Launched", "", "ODCS"), "Success");
    EXPECT_EQ(sentCount("tsrc.core.AppletRegistration"), 2);
    // Two starts have been handled and one view created: none for the first, one for the second.
    EXPECT_EQ(createViews(), 1);
}

TEST_F(SupervisionTest, InitViewBeforeASignInDoesNothing) {
    bringUp();
    EXPECT_EQ(h->send("InitView"), "<undefined/>");
    EXPECT_EQ(sentCount("INIT"), 0);
    // The log line proves that the handler ran, so the missing "INIT" is its decision and not a
    // message that went astray.
    EXPECT_TRUE(h->logged("Inside: InitView"));
}

TEST_F(SupervisionTest, PeriodicRefreshAndPingAnswersReplyAsTheHostExpects) {
    bringUp();
    EXPECT_EQ(h->send("PeriodicRefresh"), "<undefined/>");
    EXPECT_TRUE(h->logged("PeriodicRefresh in Container UI means ODS is running successfully...Resetting the "
                          "odsLaunchCountDueToPingMiss value."));
    // The answer is accepted although no service was started and no ping was sent.
    EXPECT_EQ(h->send("tsui.app.PingResponse", "", "ODCS"), "Success");
    // Selecting an update pauses the pinging and cancelling it resumes it; only the replies are
    // checked here.
    EXPECT_EQ(h->send("SUUpdateSelected"), "true");
    EXPECT_EQ(h->send("SUUpdateCanceled"), "true");
}
