// The whole supervision story through the module's boundary, with the real
// desktop-service stand-in, on the virtual clock.
#include "SupervisionFixture.h"

#include "platform/Process.h"
#include "platform/Settings.h"

#include <algorithm>
#include <csignal>
#include <mutex>

using namespace supervision;

namespace {

// Records every signal the module sends, and still sends it.
struct SignalLog {
    SignalLog() {
        k3platform::setSignalSender([this](pid_t pid, int signal) {
            {
                std::lock_guard lock(mutex);
                sent.emplace_back(pid, signal);
            }
            return ::kill(pid, signal);
        });
    }
    ~SignalLog() { k3platform::setSignalSender(nullptr); }
    std::vector<std::pair<pid_t, int>> all() {
        std::lock_guard lock(mutex);
        return sent;
    }
    std::mutex mutex;
    std::vector<std::pair<pid_t, int>> sent;
};

} // namespace

TEST_F(SupervisionTest, NormalStartThenOnePingPerCycleEachAnswered) {
    bringUp();
    const std::string reply = startUp();
    EXPECT_NE(reply.find("<OutXMLData>"), std::string::npos) << reply;
    EXPECT_NE(reply.find("<MainWindowPtr>0x"), std::string::npos) << reply;

    ASSERT_TRUE(waitReal([&] { return logCount(kStartHandledLine) == 1; })) << "the service's start was not handled";
    EXPECT_EQ(launches(), 1);
    EXPECT_TRUE(waitReal([&] { return logCount("Got Acknowledgement from ODS") == 1; }));
    ASSERT_EQ(hub().servicePids().size(), 1u);

    // The service got the UI's command line and the registration flag last.
    const auto args = processArguments(hub().servicePids().front());
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args.back(), "--waitForRegistration=true");
    EXPECT_NE(std::find(args.begin(), args.end(), "--hostSocket=" + hub().socketPath()), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "--appletID=K3Container_UINative"), args.end());
    EXPECT_TRUE(std::is_sorted(args.begin() + 1, args.end() - 1)) << "in ascending order of the names";

    // The unregistration comes before the registration, and the start is announced.
    const auto bl = h->sent();
    int unregister = -1, registerAt = -1, startedUp = -1;
    for (int i = 0; i < int(bl.size()); ++i) {
        if (bl[i].message == "tsrc.core.AppletUnRegistration" && unregister < 0) unregister = i;
        if (bl[i].message == "tsrc.core.AppletRegistration" && registerAt < 0) registerAt = i;
        if (bl[i].message == "any.tsrc.app.StartedUp" && startedUp < 0) startedUp = i;
    }
    EXPECT_GE(unregister, 0);
    EXPECT_LT(unregister, registerAt);
    EXPECT_LT(registerAt, startedUp);
    EXPECT_TRUE(waitReal([&] { return sentCount("OnUILaunch") == 1; }));

    // The first cycle ran when the monitor started, before or after the start;
    // from here on each cycle sends one ping and gets its answer.
    ASSERT_TRUE(waitReal([&] { return deliveredCount("tsui.app.PingResponse") == sentCount("tsrc.app.PingRequest"); }));
    const int before = sentCount("tsrc.app.PingRequest");
    EXPECT_LE(before, 1);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(cycle());
        EXPECT_TRUE(waitReal([&] { return deliveredCount("tsui.app.PingResponse") == before + i; }));
    }
    EXPECT_EQ(sentCount("tsrc.app.PingRequest"), before + 3);
    // The hub counts a pong once the delivery it caused has returned: after the delivery count.
    EXPECT_TRUE(waitReal([&] { return hub().pongCount() == before + 3; })) << hub().pongCount();
    EXPECT_EQ(launches(), 1);
    EXPECT_FALSE(h->logged("ODS seems to be hanged"));
    EXPECT_EQ(sentCount("OnTSRCorruption"), 0);
    EXPECT_EQ(hub().servicePids().size(), 1u);
}

TEST_F(SupervisionTest, ServiceThatStopsAnsweringIsKilledInTheFourthCycleAndRelaunched) {
    bringUp();
    SignalLog signals;
    hub().queueBehaviour(ServiceBehaviour::Hang);
    startUp();
    ASSERT_TRUE(waitReal([&] { return logCount(kStartHandledLine) == 1; }));
    ASSERT_TRUE(waitReal([&] { return hub().brokerPids().size() == 1; }));
    const int hungService = hub().servicePids().front();
    const int hungBroker = hub().brokerPids().front();
    const int pings = resetPingCount();

    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(cycle());
        EXPECT_TRUE(h->logged("pingMissCount => " + std::to_string(i - 1)));
    }
    EXPECT_EQ(sentCount("tsrc.app.PingRequest"), pings + 3);
    EXPECT_TRUE(signals.all().empty());

    // The fourth cycle recovers: broker, then service, a ping, and a fresh launch.
    ASSERT_TRUE(cycle());
    ASSERT_TRUE(drive([&] { return launches() == 2; }));
    EXPECT_TRUE(h->logged("ODS seems to be hanged. No response upon pinging"));
    const auto sent = signals.all();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], std::make_pair(pid_t(hungBroker), SIGKILL));
    EXPECT_EQ(sent[1], std::make_pair(pid_t(hungService), SIGKILL));
    EXPECT_EQ(sentCount("tsrc.app.PingRequest"), pings + 4) << "one more ping after the kill";
    EXPECT_EQ(sentCount("ReleaseWaitingRequests"), 1);
    EXPECT_TRUE(h->logged("ODS Launch Count due to Ping Miss => 1"));

    // The relaunched service answers, and pinging goes on from a count of 0.
    ASSERT_TRUE(waitReal([&] { return logCount(kStartHandledLine) == 2; }));
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(waitReal([&] { return hub().pongCount() == 1; }));
    EXPECT_EQ(hub().servicePids().size(), 1u);
    EXPECT_NE(hub().servicePids().front(), hungService);
    EXPECT_EQ(sentCount("OnTSRCorruption"), 0);
}

TEST_F(SupervisionTest, ServiceThatNeverAcknowledgesIsRestartedAfterFifteenSeconds) {
    bringUp();
    hub().queueBehaviour(ServiceBehaviour::Silent);
    startUp();
    ASSERT_TRUE(waitReal([&] { return hub().helloCount() == 1; }));
    const auto launchedAt = k3platform::Clock::now();

    ASSERT_TRUE(drive([&] { return h->logged("Wait Timed out...Restarting IPC Broker & ODS"); }));
    EXPECT_GE(k3platform::Clock::now() - launchedAt, std::chrono::milliseconds(15000));
    EXPECT_LT(k3platform::Clock::now() - launchedAt, std::chrono::milliseconds(17000));
    ASSERT_TRUE(drive([&] { return launches() == 2; }));
    ASSERT_TRUE(waitReal([&] { return logCount("Got Acknowledgement from ODS") == 1; }));
    EXPECT_TRUE(h->logged("Inside threadWaitingForODSAck. ODS restarted..."));
    EXPECT_EQ(sentCount("OnTSRCorruption"), 0);
    EXPECT_EQ(hub().servicePids().size(), 1u);

    // The acknowledged service is pinged normally.
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(waitReal([&] { return deliveredCount("tsui.app.PingResponse") == 1; }));
}

TEST_F(SupervisionTest, FourthAcknowledgementTimeOutInARowReportsTheCorruption) {
    bringUp();
    hub().setDefaultBehaviour(ServiceBehaviour::Silent);
    startUp();
    // Time-outs 1 to 3 only relaunch.
    ASSERT_TRUE(drive([&] { return launches() == 4; }, std::chrono::seconds(200)));
    ASSERT_TRUE(waitReal([&] { return logCount("ODS restarted...") == 3; }));
    EXPECT_EQ(sentCount("OnTSRCorruption"), 0);
    ASSERT_TRUE(drive([&] { return sentCount("OnTSRCorruption") == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(launches(), 5) << "the fourth time-out relaunches as well";
    const auto report = h->sent("OnTSRCorruption").front();
    EXPECT_EQ(report.targetType, "ProcessExe");
    EXPECT_EQ(report.xmlData, "false");
    EXPECT_TRUE(report.isAsync);
    EXPECT_TRUE(report.mainThread);
    EXPECT_TRUE(h->logged("Looks like ODS s not at all launching even after retries"));
}

TEST_F(SupervisionTest, AnAcknowledgementBetweenTimeOutsStartsTheCountAfresh) {
    bringUp();
    // Three silent launches, then one that starts and crashes at its first ping.
    for (int i = 0; i < 3; ++i) hub().queueBehaviour(ServiceBehaviour::Silent);
    hub().queueBehaviour(ServiceBehaviour::Crash);
    hub().setDefaultBehaviour(ServiceBehaviour::Silent);
    startUp();
    ASSERT_TRUE(drive([&] { return logCount("Got Acknowledgement from ODS") == 1; }, std::chrono::seconds(200)));
    EXPECT_EQ(launches(), 4);
    // The crashed service is relaunched by the ping recovery; that launch is
    // silent, and its time-out counts as the first again.
    ASSERT_TRUE(drive([&] { return launches() == 5; }, std::chrono::seconds(100)));
    ASSERT_TRUE(drive([&] { return launches() == 6; }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitReal([&] { return logCount("ODS restarted...") == 4; }));
    EXPECT_EQ(sentCount("OnTSRCorruption"), 0);
}

TEST_F(SupervisionTest, FourthPingRecoveryWithoutPeriodicRefreshReportsTheCorruption) {
    bringUp();
    hub().setDefaultBehaviour(ServiceBehaviour::Hang);
    startUp();
    ASSERT_TRUE(waitReal([&] { return logCount(kStartHandledLine) == 1; }));
    // Recoveries 1 to 3 relaunch.
    ASSERT_TRUE(drive([&] { return launches() == 4; }, std::chrono::seconds(300)));
    EXPECT_EQ(sentCount("ReleaseWaitingRequests"), 3);
    EXPECT_EQ(sentCount("OnTSRCorruption"), 0);

    // A "PeriodicRefresh" says the service is healthy: the next recovery relaunches again.
    EXPECT_EQ(h->send("PeriodicRefresh"), "<undefined/>");
    ASSERT_TRUE(drive([&] { return launches() == 5; }, std::chrono::seconds(100)));
    EXPECT_EQ(sentCount("OnTSRCorruption"), 0);
    EXPECT_TRUE(h->logged("ODS Launch Count due to Ping Miss => 1"));

    // Without one, the fourth recovery after it reports instead of relaunching.
    ASSERT_TRUE(drive([&] { return sentCount("OnTSRCorruption") == 1; }, std::chrono::seconds(300)));
    EXPECT_EQ(launches(), 7);
    EXPECT_TRUE(h->logged("Looks like ODS s crashing continuously"));
    EXPECT_EQ(h->sent("OnTSRCorruption").front().xmlData, "false");

    // Pinging is off now: cycles count nothing.
    const int pings = sentCount("tsrc.app.PingRequest");
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(h->logged("Pinging is not enabled,returning from sendPeriodicPingMessageToService"));
    EXPECT_EQ(sentCount("tsrc.app.PingRequest"), pings);
}

// A recovery that finds no service running kills nothing: the crashed
// service's broker ended with it, and a broker another client started runs on.
TEST_F(SupervisionTest, ServiceThatCrashedIsRelaunchedWithoutAKill) {
    bringUp();
    SignalLog signals;
    // Another client's broker, which no recovery may touch.
    const k3platform::SpawnResult other =
        k3platform::spawnProcess(k3host::Host::brokerExecutable(), {"--hostSocket=" + hub().socketPath()});
    ASSERT_TRUE(other.started);
    ASSERT_TRUE(waitReal([&] { return hub().brokerPids() == std::vector<int>{other.pid}; }));
    // The service ends at the first ping it gets, the monitor's first cycle's
    // or the next one's, and its broker with it.
    hub().queueBehaviour(ServiceBehaviour::Crash);
    startUp();
    ASSERT_TRUE(waitReal([&] { return logCount(kStartHandledLine) == 1; }));
    const int pings = resetPingCount();
    ASSERT_TRUE(cycle());
    ASSERT_TRUE(waitReal([&] { return hub().servicePids().empty(); }));
    EXPECT_TRUE(waitReal([&] { return hub().brokerPids() == std::vector<int>{other.pid}; }));
    ASSERT_TRUE(drive([&] { return launches() == 2; }, std::chrono::seconds(60)));
    EXPECT_FALSE(h->logged("ODS seems to be hanged"));
    EXPECT_TRUE(signals.all().empty());
    EXPECT_EQ(sentCount("tsrc.app.PingRequest"), pings + 3) << "no extra ping without a kill";
    ASSERT_TRUE(waitReal([&] { return logCount(kStartHandledLine) == 2; }));
    // One new service with its own new broker, and the other client's broker.
    EXPECT_TRUE(waitReal([&] {
        const auto services = hub().servicePids();
        const auto brokers = hub().brokerPids();
        if (services.size() != 1 || brokers.size() != 2 || std::count(brokers.begin(), brokers.end(), other.pid) != 1)
            return false;
        const int ownBroker = brokers.front() == other.pid ? brokers.back() : brokers.front();
        const auto args = processArguments(ownBroker);
        return std::count(args.begin(), args.end(), "--servicePid=" + std::to_string(services.front())) == 1;
    }));
}

TEST_F(SupervisionTest, PausedWhileASelfUpdateIsSelectedAndResumedWithTheOldCount) {
    bringUp();
    hub().setDefaultBehaviour(ServiceBehaviour::Hang);
    startUp();
    ASSERT_TRUE(waitReal([&] { return logCount(kStartHandledLine) == 1; }));
    auto lastPingLine = [&] {
        std::string last;
        for (const auto& e : h->host().log().entries())
            if (e.text.find(kPingLine) != std::string::npos) last = e.text;
        return last;
    };
    // An answer puts the count back to 0; one unanswered cycle makes it 1.
    resetPingCount();
    ASSERT_TRUE(cycle());
    EXPECT_NE(lastPingLine().find("=> 0"), std::string::npos) << lastPingLine();

    EXPECT_EQ(h->send("SUUpdateSelected"), "true");
    const int pings = sentCount("tsrc.app.PingRequest");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(cycle());
    EXPECT_EQ(sentCount("tsrc.app.PingRequest"), pings) << "paused cycles count nothing";
    EXPECT_EQ(launches(), 1);
    EXPECT_TRUE(h->logged("Pinging is not enabled,returning from sendPeriodicPingMessageToService"));

    EXPECT_EQ(h->send("SUUpdateCanceled"), "true");
    ASSERT_TRUE(cycle());
    EXPECT_EQ(sentCount("tsrc.app.PingRequest"), pings + 1);
    EXPECT_NE(lastPingLine().find("=> 1"), std::string::npos) << lastPingLine();
}

TEST_F(SupervisionTest, MissingExecutableIsReportedAtOnceAndStillWaitedFor) {
    bringUp({}, false);
    m_failedLaunches = 1;
    startUp();
    ASSERT_TRUE(waitReal([&] { return sentCount("OnTSRCorruption") == 1; }));
    EXPECT_TRUE(h->logged("Failed to launch ODS showing corruption dialog.."));
    EXPECT_TRUE(waitReal([&] { return h->logged("LoadTimeLogs: Inside threadWaitingForODSAck..."); }));
    m_failedLaunches = 2;
    ASSERT_TRUE(drive([&] { return launches() == 2; }, std::chrono::seconds(30)));
    EXPECT_TRUE(waitReal([&] { return sentCount("OnTSRCorruption") == 2; }));
}

TEST_F(SupervisionTest, ServiceAlreadyRunningIsLaunchedOnceMoreAndItsStartSimulated) {
    bringUp();
    ASSERT_TRUE(spawnEarlyService());
    ASSERT_TRUE(waitReal([&] { return hub().startedCount() == 1; }));
    h->answer("K3Container_BL", "GetUserProfileXml", "Undefined");

    startUp();
    ASSERT_TRUE(waitReal([&] { return logCount("Simulating the Started up message") == 1; }));
    EXPECT_TRUE(h->logged("ODS is already running.. Launching it to pass command line..."));
    ASSERT_TRUE(waitReal([&] { return sentCount("StartSignInWorkflow") == 1; }));
    EXPECT_TRUE(waitReal([&] { return h->logged("EnableQuit...ODCS"); }));
    EXPECT_EQ(launches(), 1) << "launched once more to pass the command line";
    EXPECT_TRUE(waitReal([&] { return hub().helloCount() == 2; }));
    EXPECT_EQ(sentCount("SignInComplete"), 0);
}

TEST_F(SupervisionTest, ServiceAlreadyRunningWithASignedInUserSendsTheModuleItsSignIn) {
    bringUp();
    ASSERT_TRUE(spawnEarlyService());
    ASSERT_TRUE(waitReal([&] { return hub().startedCount() == 1; }));
    h->answer("K3Container_BL", "GetUserProfileXml", "<profileData><Email>a@example.com</Email></profileData>");

    startUp();
    // The page never reports DOM-ready here: the wait gives up after 20 polls.
    ASSERT_TRUE(drive([&] { return sentCount("SignInComplete") == 1; }, std::chrono::seconds(5),
                      std::chrono::milliseconds(100)));
    const auto signIn = h->sent("SignInComplete").front();
    EXPECT_EQ(signIn.targetType, "Applet");
    EXPECT_EQ(signIn.targetID, "K3Container_UINative");
    EXPECT_EQ(signIn.targetInstanceID, "");
    EXPECT_EQ(signIn.sourceID, "K3Container_BL");
    EXPECT_TRUE(signIn.isAsync);
    EXPECT_EQ(sentCount("StartSignInWorkflow"), 0);
}

TEST_F(SupervisionTest, TheServiceBesideTheHostApplicationComesFirst) {
    bringUp({}, false);
    // The host application's bundle lies in <temp>/Applications; the service is
    // looked for below that folder's parent first.
    k3platform::settings().mainExecutable = h->path("Applications/Host.app/Contents/MacOS/Host");
    ASSERT_TRUE(h->host().installService(h->tempDir()));
    ASSERT_TRUE(h->installService());  // the shared folder has one too
    startUp();
    ASSERT_TRUE(waitReal([&] { return logCount(kStartHandledLine) == 1; }));
    const std::string expected = h->tempDir() + "/ODS/Orbel Desktop Service.app/Contents/MacOS/Orbel Desktop Service";
    EXPECT_TRUE(h->logged("Going to launch ODS from path " + expected));
    ASSERT_EQ(hub().servicePids().size(), 1u);
    EXPECT_EQ(processArguments(hub().servicePids().front()).front(), expected);
    k3platform::settings().mainExecutable.clear();
}

TEST_F(SupervisionTest, FinalizeInTheMiddleOfARecoveryEndsItWithoutALaunch) {
    bringUp();
    hub().setDefaultBehaviour(ServiceBehaviour::Hang);
    startUp();
    ASSERT_TRUE(waitReal([&] { return logCount(kStartHandledLine) == 1; }));
    resetPingCount();
    // Into the recovery's first pause after the kill.
    ASSERT_TRUE(drive([&] { return h->logged("ODS seems to be hanged"); }, std::chrono::seconds(90)));
    // finalize wakes the paused monitor and joins it; virtual time stands still.
    h->host().stop();
    EXPECT_FALSE(h->host().isStarted());
    EXPECT_EQ(launches(), 1);
    EXPECT_FALSE(h->logged("PingMissCount crosses pingMissThreshold"));
    EXPECT_EQ(sentCount("ReleaseWaitingRequests"), 0);
}

TEST_F(SupervisionTest, FinalizeWhileWaitingForTheAcknowledgementNeitherCountsNorRelaunches) {
    bringUp();
    hub().setDefaultBehaviour(ServiceBehaviour::Silent);
    startUp();
    ASSERT_TRUE(waitReal([&] { return hub().helloCount() == 1; }));
    ASSERT_TRUE(waitReal([&] { return h->logged("LoadTimeLogs: Inside threadWaitingForODSAck..."); }));
    h->host().stop();
    EXPECT_FALSE(h->logged("Wait Timed out"));
    EXPECT_FALSE(h->logged("Got Acknowledgement from ODS"));
    EXPECT_EQ(launches(), 1);
}
