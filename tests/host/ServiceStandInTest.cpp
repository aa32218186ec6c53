// The desktop-service stand-in processes, started as the module starts them,
// talking to the host over its socket.
#include "platform/RunLoop.h"
#include "support/HostHarness.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>

using namespace std::chrono_literals;
using k3host::ServiceBehaviour;

// Runs the service executable as a real child process and watches it from two sides: through the
// hub, which counts hellos, starts, pongs and live pids, and through the operating system's wait
// status. The fixture starts a harness with the echo module, subscribes that module to the launch
// and ping broadcasts, and ends whatever child a test leaves in pid. A typical test spawns the
// service on the hub's socket path, polls the hub until an expected state appears, then stops the
// hub or kills the process. The subscription has to come before the spawn, or the launch broadcast
// would find no subscriber.
extern char** environ;

namespace {

pid_t spawnService(const std::string& exe, const std::string& socket) {
    // The argument strings are named locals because argv needs writable char pointers that stay
    // valid during the spawn. The executable path is passed separately, so argv[0] carries only a
    // display name.
    std::string name = "Orbel Desktop Service";
    std::string sock = "--hostSocket=" + socket;
    std::string extra = "--waitForRegistration=true";
    char* argv[] = {name.data(), sock.data(), extra.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, so any non-zero result becomes
    // -1, which the callers' ASSERT_GT(pid, 0) catches.
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

// Waits (real time) for the child to end; its wait status, or -1 when it did not.
int waitExit(pid_t pid, std::chrono::milliseconds limit = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG the call gives 0 while the child runs and its pid once it has ended. That
        // success also reaps the child, so the same pid must not be waited on again.
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(2000);
    }
    return -1;
}

struct ServiceStandInTest : ::testing::Test {
    // The options are built in a lambda called on the spot, so the harness starts with the module
    // path already set. It must stay declared above hub, whose initialiser reads from it.
    k3test::HostHarness h{[] {
        k3test::HarnessOptions o;
        o.modulePath = k3test::echoModulePath();
        return o;
    }()};
    k3host::ServiceHub& hub = h.host().services();
    pid_t pid = -1;

    void SetUp() override {
        ASSERT_TRUE(h.started());
        ASSERT_TRUE(hub.isRunning());
        // The module subscribes to the service's broadcasts, as its start-up does.
        h.send("Send", "CmdCtr||||TSRC.CmdCntr.registerMsg|true|true|<msgTypes>"
                       "<msgType sendMessageViaMainThread=\"false\">any.odcs.app.Launched</msgType>"
                       "<msgType sendMessageViaMainThread=\"false\">tsui.app.PingResponse</msgType></msgTypes>");
        h.pump();
    }
    void TearDown() override {
        // A result of 0 means a child that is still running. One that ended by itself is reaped by
        // this very call and needs no kill. Tests that have already reaped their child set pid to
        // -1 to skip this.
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    bool moduleGot(const std::string& name) { return !h.delivered(name).empty(); }
    void requestPing() {
        h.send("Send", "CmdCtr|ODCS|||tsrc.app.PingRequest|true|true|");
        h.pump();
    }
};

} // namespace

TEST_F(ServiceStandInTest, ReportsItsStartAnswersPingsAndStartsTheBroker) {
    pid = spawnService(k3host::Host::serviceExecutable(), hub.socketPath());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(hub.waitFor([&] { return moduleGot("any.odcs.app.Launched"); }, 5000ms));
    EXPECT_TRUE(hub.waitFor([&] { return !hub.brokerPids().empty(); }, 5000ms));
    // Exact equality also shows that the broker's pid is not listed among the services.
    EXPECT_EQ(hub.servicePids(), std::vector<int>{pid});

    requestPing();
    EXPECT_EQ(h.host().commandCentre().pingsRelayed(), 1);
    ASSERT_TRUE(hub.waitFor([&] { return moduleGot("tsui.app.PingResponse"); }, 5000ms));

    // The host going away ends the service (and the broker) cleanly.
    hub.stop();
    const int status = waitExit(pid);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status));
    // waitExit has reaped the child, so TearDown must not signal a number the system may hand to
    // another process.
    pid = -1;
}

// However the service ends (here killed), its broker ends with it.
TEST_F(ServiceStandInTest, TheBrokerEndsWithItsService) {
    pid = spawnService(k3host::Host::serviceExecutable(), hub.socketPath());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(hub.waitFor([&] { return hub.brokerPids().size() == 1; }, 5000ms));
    // SIGKILL cannot be caught, so no clean-up code in the service can be what ends the broker.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    EXPECT_TRUE(hub.waitFor([&] { return hub.servicePids().empty() && hub.brokerPids().empty(); }, 5000ms));
}

TEST_F(ServiceStandInTest, LaunchedFromTheInstalledPlaceItRunsFromThere) {
    ASSERT_TRUE(h.installService());
    const std::string installed =
        k3host::Host::desktopCommonFolder() + "/ODS/Orbel Desktop Service.app/Contents/MacOS/Orbel Desktop Service";
    // rfind with position 0 is a prefix test: the install must land under the harness's own root
    // folder.
    EXPECT_EQ(installed.rfind(h.path("root/"), 0), 0u);
    pid = spawnService(installed, hub.socketPath());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(hub.waitFor([&] { return hub.startedCount() == 1; }, 5000ms));
    // The /proc link names the file really being executed, which argv[0] cannot show because
    // spawnService sets it to a fixed name.
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe");
    EXPECT_EQ(exe.string(), installed);
    // Its broker is the copy beside it.
    ASSERT_TRUE(hub.waitFor([&] { return hub.brokerPids().size() == 1; }, 5000ms));
    const auto broker = std::filesystem::read_symlink("/proc/" + std::to_string(hub.brokerPids()[0]) + "/exe");
    EXPECT_EQ(broker.parent_path(), exe.parent_path());
    EXPECT_EQ(broker.filename(), "OrbelIPCBroker");
}

TEST_F(ServiceStandInTest, BehavioursForHangCrashAndNeverStarting) {
    // Hang: started, but pings go unanswered.
    hub.queueBehaviour(ServiceBehaviour::Hang);
    pid = spawnService(k3host::Host::serviceExecutable(), hub.socketPath());
    ASSERT_TRUE(hub.waitFor([&] { return hub.startedCount() == 1; }, 5000ms));
    requestPing();
    // This wait uses up its whole limit whenever the test passes, hence 200 ms instead of 5000.
    EXPECT_FALSE(hub.waitFor([&] { return hub.pongCount() > 0; }, 200ms));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);  // still running
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The hub must have dropped the killed service first, so that a list of one pid below can only
    // mean the next one.
    ASSERT_TRUE(hub.waitFor([&] { return hub.servicePids().empty(); }, 5000ms));

    // Crash: aborts at the first ping.
    hub.queueBehaviour(ServiceBehaviour::Crash);
    pid = spawnService(k3host::Host::serviceExecutable(), hub.socketPath());
    // startedCount adds up over the test: 1 from the hanging service plus 1 from this one.
    ASSERT_TRUE(hub.waitFor([&] { return hub.startedCount() == 2 && hub.servicePids().size() == 1; }, 5000ms));
    requestPing();
    int status = waitExit(pid);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);

    // Exit: introduces itself, never reports a start, ends with status 1.
    hub.queueBehaviour(ServiceBehaviour::Exit);
    pid = spawnService(k3host::Host::serviceExecutable(), hub.socketPath());
    status = waitExit(pid);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // All three services said hello, but only the first two reported a start, so the counts end at
    // 3 and 2.
    EXPECT_EQ(hub.helloCount(), 3);
    EXPECT_EQ(hub.startedCount(), 2);
    pid = -1;
}

TEST_F(ServiceStandInTest, SilentServiceRunsWithoutEverReportingItsStart) {
    // The default applies without queueing an entry for the spawn. This service keeps running, so
    // pid stays set for TearDown to kill it.
    hub.setDefaultBehaviour(ServiceBehaviour::Silent);
    pid = spawnService(k3host::Host::serviceExecutable(), hub.socketPath());
    ASSERT_TRUE(hub.waitFor([&] { return hub.servicePids().size() == 1; }, 5000ms));
    EXPECT_FALSE(hub.waitFor([&] { return hub.startedCount() > 0; }, 200ms));
    EXPECT_FALSE(moduleGot("any.odcs.app.Launched"));
}

TEST(ServiceStandIn, WithoutAReachableHostItEndsAtOnce) {
    // The first argument names a socket that does not exist, the second gives no socket at all.
    // Both must end with status 2, distinct from the 1 of the Exit behaviour.
    for (const std::string& arg : {std::string("--hostSocket=/nonexistent/host.sock"), std::string("--other=1")}) {
        std::string name = "Orbel Desktop Service";
        std::string a = arg;
        char* argv[] = {name.data(), a.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, k3host::Host::serviceExecutable().c_str(), nullptr, nullptr, argv, environ), 0);
        const int status = waitExit(pid, 5000ms);
        ASSERT_NE(status, -1) << arg;
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << arg;
    }
}

TEST_F(ServiceStandInTest, StoppingServesTheMainLoopForADeliveryThatWaitsForIt) {
    // A subscriber whose answer needs the main thread, reached on the hub's thread.
    std::atomic<bool> entered{false}, ranOnMain{false};
    h.standIn("K3Container_BL").on("any.odcs.app.Launched", [&](const k3host::HostMessage&) -> k3host::Reply {
        entered = true;
        // Blocks the hub's thread until the main loop has run the lambda, so stop() has to keep
        // serving that loop while it waits for the thread.
        k3platform::RunLoop::main().postAndWait([&] { ranOnMain = true; });
        return "done";
    });
    k3host::HostMessage reg;
    reg.targetType = "CmdCtr";
    reg.sourceID = "K3Container_BL";
    reg.message = "TSRC.CmdCntr.registerMsg";
    reg.xmlData = "<msgTypes><msgType sendMessageViaMainThread=\"false\">any.odcs.app.Launched</msgType></msgTypes>";
    h.host().route(reg);

    pid = spawnService(k3host::Host::serviceExecutable(), hub.socketPath());
    ASSERT_TRUE(hub.waitFor([&] { return entered.load(); }, 5000ms));
    hub.stop();  // would hang here if it only joined
    EXPECT_TRUE(ranOnMain);
}
