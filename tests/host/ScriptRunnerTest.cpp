// k3host's scripts and its command line, against the echo module.
#include "host/ScriptRunner.h"
#include "host/StdinModalResponder.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "support/HostHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace {

struct ScriptRunnerTest : ::testing::Test {
    k3test::HostHarness h{[] {
        k3test::HarnessOptions o;
        o.modulePath = k3test::echoModulePath();
        return o;
    }()};
    FILE* out = std::tmpfile();
    k3host::ScriptRunner runner{h.host(), out};

    void SetUp() override { ASSERT_TRUE(h.started()); }
    void TearDown() override { std::fclose(out); }
    std::string printed() {
        std::rewind(out);
        std::string text;
        char buf[512];
        while (std::fgets(buf, sizeof(buf), out)) text += buf;
        return text;
    }
};

// Runs the built k3host with the arguments; its exit status and standard output.
std::pair<int, std::string> runK3host(std::vector<std::string> args, const std::string& outFile) {
    args.insert(args.begin(), "k3host");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const std::string exe = std::string(K3_BINARY_DIR) + "/k3host";
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {-1, ""};
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(outFile);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

} // namespace

TEST_F(ScriptRunnerTest, DeliversMessagesFromTheChosenSender) {
    std::istringstream script("# comment\n\nEcho <a>1</a>\n@from K3Container_UICore\nEcho   spaced payload  \n");
    EXPECT_TRUE(runner.run(script, false, false));
    auto trace = h.host().trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].message.sourceID, "K3Container_BL");
    EXPECT_EQ(*trace[0].reply, "<a>1</a>");
    EXPECT_EQ(trace[1].message.sourceID, "K3Container_UICore");
    EXPECT_EQ(*trace[1].reply, "spaced payload");
}

TEST_F(ScriptRunnerTest, WaitsForQueuedWorkAndStopsAtAFailingLine) {
    std::istringstream script("Send Applet|K3Container_UINative|1.0||Echo|true|true|later\n"
                              "@wait Echo 2000\n"
                              "@bogus\n"
                              "Echo never\n");
    EXPECT_FALSE(runner.run(script, false, false));
    EXPECT_NE(printed().find("error: @bogus: unknown directive"), std::string::npos);
    auto trace = h.host().trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().message.xmlData, "later");  // "Echo never" did not run
}

TEST_F(ScriptRunnerTest, ATerminationAskedForDuringAMessageEndsTheRun) {
    // The applet's answer stands for the window controller's termination request.
    h.host().add(std::make_unique<k3host::StandIn>("Applet", "AppX", "1.0"));
    h.standIn("AppX").on("Bye", [](const k3host::HostMessage&) -> k3host::Reply {
        k3platform::Application::shared().terminate();
        return "bye";
    });
    std::istringstream script("Echo before\n"
                              "Send Applet|AppX|1.0||Bye|false|true|\n"
                              "Echo never\n");
    EXPECT_TRUE(runner.run(script, false, false));
    EXPECT_TRUE(h.host().terminateRequested());
    EXPECT_TRUE(h.logged("the module asked the application to terminate"));
    EXPECT_NE(printed().find("the run ends"), std::string::npos);
    EXPECT_EQ(h.delivered("Echo").size(), 1u);  // "Echo never" did not run
    // Finalised as a host would; a new start begins without the request.
    h.host().stop();
    EXPECT_FALSE(h.host().isStarted());
    ASSERT_TRUE(h.host().start());
    EXPECT_FALSE(h.host().terminateRequested());
}

TEST_F(ScriptRunnerTest, DirectivesCheckTheirArguments) {
    for (const char* line : {"@from", "@pump soon", "@wait", "@service sometimes", "@advance -5"})
        EXPECT_FALSE(runner.runLine(line)) << line;
    EXPECT_TRUE(runner.runLine("@service hang"));
    EXPECT_TRUE(runner.runLine("@quit"));
    EXPECT_TRUE(runner.quitRequested());
}

TEST(K3hostCommand, HelpScriptAndBadOptions) {
    k3test::HarnessOptions o;
    o.modulePath = k3test::echoModulePath();
    o.start = false;
    k3test::HostHarness h(o);
    const std::string outFile = h.path("out.txt");

    auto [helpRc, help] = runK3host({"--help"}, outFile);
    EXPECT_EQ(helpRc, 0);
    EXPECT_NE(help.find("--interactive"), std::string::npos);
    EXPECT_EQ(runK3host({"--level", "loud"}, outFile).first, 2);
    EXPECT_EQ(runK3host({"--frobnicate"}, outFile).first, 2);

    std::ofstream(h.path("script.txt")) << "Echo <hello/>\n";
    auto [rc, out] = runK3host({"--bundle", k3test::echoModulePath(), "--data", h.path("data"), "--service", "none",
                                "--script", h.path("script.txt")},
                               outFile);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("Echo from K3Container_BL/1.0 payload: <hello/> reply: <hello/>"), std::string::npos) << out;
}

TEST_F(ScriptRunnerTest, AnInteractiveModalSessionTakesItsAnswerFromTheInput) {
    // The alert waits; meanwhile a message line is delivered, then a button pressed.
    std::istringstream input("Echo during the alert\npress Later\n");
    k3platform::ModalSessions::setResponder(std::make_shared<k3host::StdinModalResponder>(runner, input, out));
    auto alert = std::make_unique<k3platform::Alert>();
    alert->setMessageText("Quit?");
    alert->addButtonWithTitle("Quit");
    alert->addButtonWithTitle("Later");
    const int code = alert->runModal();
    k3platform::ModalSessions::setResponder(nullptr);
    EXPECT_EQ(code, k3platform::kAlertSecondButtonReturn);
    ASSERT_EQ(h.delivered("Echo").size(), 1u);
    EXPECT_EQ(h.delivered("Echo")[0].xmlData, "during the alert");
    EXPECT_NE(printed().find("modal (alert"), std::string::npos);
}
