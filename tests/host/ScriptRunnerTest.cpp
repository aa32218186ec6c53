// k3host's scripts and its command line, against the echo module.
#include "EchoModuleSend.h"
#include "K3hostRun.h"
#include "core/MessageHandler.h"
#include "host/ScriptRunner.h"
#include "host/StdinModalResponder.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "support/HostHarness.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using k3test::K3hostRun;
using k3test::occurrences;
using k3test::runK3host;

namespace {

// Runs a ScriptRunner inside the test process, on a started host with the echo module. The members
// are built in the order written, and the runner needs both the host and the file, so it has to
// stay last.
struct ScriptRunnerTest : ::testing::Test {
    k3test::HostHarness h{[] {
        k3test::HarnessOptions o;
        o.modulePath = k3test::echoModulePath();
        return o;
    }()};
    FILE* out = std::tmpfile();
    // Both streams are the same file, so printed() returns the runner's ordinary output and its
    // error lines together.
    k3host::ScriptRunner runner{h.host(), out, out};

    // A fatal failure here makes gtest skip the test body, so no test talks to a host that did not
    // start.
    void SetUp() override { ASSERT_TRUE(h.started()); }
    void TearDown() override { std::fclose(out); }
    std::string printed() {
        // Rewinding lets each call read from the beginning, so printed() can be called again in a
        // failure message. It is also the repositioning that C requires between writing to a
        // stream and reading from it.
        std::rewind(out);
        std::string text;
        char buf[512];
        while (std::fgets(buf, sizeof(buf), out)) text += buf;
        return text;
    }
};

} // namespace

TEST_F(ScriptRunnerTest, DeliversMessagesFromTheChosenSender) {
    // The comment and the blank line deliver nothing, so five script lines leave two records.
    // @from changes the sender for the lines after it; before that the sender is K3Container_BL.
    // Blanks around a payload are dropped while those inside it stay.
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
    EXPECT_NE(printed().find("error: line 3: @bogus: unknown directive"), std::string::npos) << printed();
    auto trace = h.host().trace();
    ASSERT_FALSE(trace.empty());
    // This one check shows two things. Without the wait the last record would be the Send itself,
    // and without the stop it would be "Echo never".
    EXPECT_EQ(trace.back().message.xmlData, "later");  // "Echo never" did not run
}

TEST_F(ScriptRunnerTest, ATerminationAskedForDuringAMessageEndsTheRun) {
    // The applet's answer stands for the window controller's termination request.
    h.host().add(std::make_unique<k3host::StandIn>("Applet", "AppX", "1.0"));
    // The request is made while the Send is still being delivered, so the runner has to notice it
    // after that message and before it reads the next line.
    h.standIn("AppX").on("Bye", [](const k3host::HostMessage&) -> k3host::Reply {
        k3platform::Application::shared().terminate();
        return "bye";
    });
    std::istringstream script("Echo before\n"
                              "Send Applet|AppX|1.0||Bye|false|true|\n"
                              "Echo never\n");
    // Being ended by the module is not a failure: run() still returns true, although a line was
    // left unread.
    EXPECT_TRUE(runner.run(script, false, false));
    EXPECT_TRUE(h.host().terminateRequested());
    EXPECT_TRUE(h.logged("the module asked the application to terminate"));
    EXPECT_NE(printed().find("the run ends"), std::string::npos);
    EXPECT_EQ(h.delivered("Echo").size(), 1u);  // "Echo never" did not run
    // Finalised as a host would; a new start begins without the request.
    h.host().stop();
    EXPECT_FALSE(h.host().isStarted());
    // The request belongs to the run that was stopped. If it outlived the new start, a script run
    // on this host would end too early.
    ASSERT_TRUE(h.host().start());
    EXPECT_FALSE(h.host().terminateRequested());
}

TEST_F(ScriptRunnerTest, DirectivesCheckTheirArguments) {
    // The lines cover missing arguments, words where a number or a known mode is needed, a
    // negative time, a file that does not exist and one name too many. runLine() takes each on its
    // own, so one refusal does not keep the next from being tried.
    for (const char* line : {"@from", "@pump soon", "@wait", "@service sometimes", "@advance -5", "@answer Core",
                             "@answer Core IsOnline", "@answer-file Core IsOnline", "@answer-file Core IsOnline nofile",
                             "@expect", "@expect two names", "@expect-reply"})
        EXPECT_FALSE(runner.runLine(line)) << line;
    EXPECT_TRUE(runner.runLine("@service hang"));
    // @quit is a success that sets a flag. The caller has to look at quitRequested() to learn that
    // the script wants to end.
    EXPECT_TRUE(runner.runLine("@quit"));
    EXPECT_TRUE(runner.quitRequested());
}

TEST(K3hostCommand, HelpScriptAndBadOptions) {
    k3test::HarnessOptions o;
    o.modulePath = k3test::echoModulePath();
    // The child processes load the module themselves; this harness only provides the folder for
    // their files.
    o.start = false;
    k3test::HostHarness h(o);
    const std::string outFile = h.path("out.txt");

    auto help = runK3host({"--help"}, outFile);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--interactive"), std::string::npos);
    EXPECT_NE(help.out.find("@expect-reply"), std::string::npos);

    // A bad option or module: its error once, then the usage line; nothing runs.
    const std::string usage = "usage: k3host [options] (k3host --help lists them)\n";
    // The file exists but is no library, so it gets past the "no module at" check and fails in the
    // loader.
    std::ofstream(h.path("not-a-library.so")) << "text";
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // An empty error marks the case whose text comes from the system's loader. Its wording differs
    // between systems, so only its beginning, its end and the number of times it appears are
    // checked.
    const Case bad[] = {
        {{"--frobnicate"}, "k3host: unknown option --frobnicate\n"},
        {{"-x"}, "k3host: unknown option -x\n"},
        {{"--level", "loud"}, "k3host: --level: unknown level loud\n"},
        {{"--bundle"}, "k3host: --bundle needs a value\n"},
        {{"--bundle=/nonexistent/k3containerUI.bundle"}, "k3host: --bundle: no module at /nonexistent/k3containerUI.bundle\n"},
        {{"--trace-format", "xml"}, "k3host: --trace-format needs text or json\n"},
        {{"--script", h.path("none.k3s")}, "k3host: --script: cannot read " + h.path("none.k3s") + "\n"},
        {{"--bundle", h.path("not-a-library.so"), "--service", "none"}, ""},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.args.front());
        const K3hostRun run = runK3host(c.args, outFile);
        // Status 2 stands for a command line or module that cannot be used; a script line that
        // fails gives 1. Nothing may reach standard output, not even the trace's first line.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        if (!c.error.empty()) {
            EXPECT_EQ(run.err, c.error + usage);
        } else {
            // The loader's own words: printed by k3host once, not also as a log line.
            EXPECT_EQ(run.err.rfind("k3host: cannot load " + h.path("not-a-library.so") + ": ", 0), 0u) << run.err;
            EXPECT_EQ(occurrences(run.err, "cannot load"), 1u) << run.err;
            EXPECT_EQ(run.err.substr(run.err.size() - usage.size()), usage);
        }
    }

    std::ofstream(h.path("script.txt")) << "Echo <hello/>\n@expect-reply <hello/>\n";
    // Options are given here in both forms, --name=value and --name value, and both must work in
    // one command.
    auto run = runK3host({"--bundle=" + k3test::echoModulePath(), "--data=" + h.path("data"), "--service=none",
                          "--script", h.path("script.txt")},
                         outFile);
    EXPECT_EQ(run.status, 0) << run.out;
    // The reply is printed directly below its record, indented by two blanks.
    EXPECT_NE(run.out.find("Echo from K3Container_BL/1.0 payload: <hello/>\n  reply to Echo: <hello/>\n"),
              std::string::npos)
        << run.out;
}

TEST(K3hostCommand, TheTraceOptionsChooseFormatLengthAndNames) {
    k3test::HarnessOptions o;
    o.modulePath = k3test::echoModulePath();
    o.start = false;
    k3test::HostHarness h(o);
    const std::string outFile = h.path("out.txt");
    const std::string big(400, 'b');
    // The three lines serve the three choices: Log is to be hidden, the long Echo to be shortened,
    // and NoSuchMessage to be let through as unknown.
    std::ofstream(h.path("script.txt")) << "Log quiet\nEcho " << big << "\nNoSuchMessage\n";
    const std::vector<std::string> common = {"--bundle", k3test::echoModulePath(), "--service", "none", "--script",
                                             h.path("script.txt"), "--hide", "Log", "--allow-unknown"};
    // The list is taken by value, so each call puts the common options in front of its own copy
    // and leaves the shared ones as they were.
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), common.begin(), common.end());
        return runK3host(more, outFile);
    };

    const K3hostRun text = with({});
    EXPECT_EQ(text.status, 0) << text.out;
    EXPECT_EQ(text.out.find(" Log "), std::string::npos) << text.out;
    // Of the 400 characters the first 300 are shown, followed by an ellipsis and the full size in
    // bytes. With --full the same reply comes whole.
    EXPECT_NE(text.out.find("  reply to Echo: " + std::string(300, 'b') + "… (400 bytes)\n"), std::string::npos);
    // With --allow-unknown the unhandled name is a warning in the trace, and the status stays 0.
    EXPECT_NE(text.out.find("  warning: the module does not handle \"NoSuchMessage\" (MethodNotFoundError)\n"),
              std::string::npos);
    EXPECT_NE(with({"--full"}).out.find("  reply to Echo: " + big + "\n"), std::string::npos);

    const K3hostRun json = with({"--trace-format", "json"});
    EXPECT_EQ(json.status, 0);
    std::vector<Json::Value> objects;
    std::string bad;
    ASSERT_TRUE(k3test::jsonLines(json.out, objects, bad)) << bad;
    std::vector<std::string> names;
    for (const Json::Value& v : objects)
        if (v["kind"] == "record") names.push_back(v["message"].asString());
    // Hiding works the same in JSON: Log has no record object, while the unknown message has one
    // although nothing handled it.
    EXPECT_EQ(names, (std::vector<std::string>{"Echo", "NoSuchMessage"}));
}

TEST(K3hostCommand, ListsTheNamesOfTheModulesDispatcher) {
    k3test::HarnessOptions o;
    o.modulePath = k3test::echoModulePath();
    o.start = false;
    k3test::HostHarness h(o);
    const K3hostRun run = runK3host({"--list-messages"}, h.path("out.txt"));
    EXPECT_EQ(run.status, 0);
    std::string expected;
    // The names come from the dispatcher linked into this test, so a newly added message needs no
    // change here. The order has to match as well as the names.
    for (const auto& name : MessageHandler().names()) expected += name + "\n";
    EXPECT_EQ(run.out, expected);
    // Also keeps the comparison above from passing with two empty lists.
    EXPECT_NE(run.out.find("\nSignInComplete\n"), std::string::npos);
}

TEST(K3hostCommand, TheDefaultRunAnswersEveryLookUpAndViewOperation) {
    k3test::HarnessOptions o;
    o.start = false;
    k3test::HostHarness h(o);
    // Every look-up on a line of its own.
    const K3hostRun run = runK3host({"--level", "warn", "--full"}, h.path("out.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    size_t lookUps = 0;
    // Goes through the output line by line: no line may report a failure or an unhandled name, and
    // each look-up must carry its answer on the same line.
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.find("reply: Failure"), std::string::npos) << line;
        EXPECT_EQ(line.find("MethodNotFoundError"), std::string::npos) << line;
        if (line.find(" LocalizeData ") == std::string::npos) continue;
        ++lookUps;
        EXPECT_NE(line.find("reply: <localizedData>"), std::string::npos) << line;
    }
    // A floor, so that the loop cannot pass by finding no look-ups. It is not an exact count,
    // which may change with the module's start-up.
    EXPECT_GT(lookUps, 100u);
    EXPECT_NE(run.out.find("reply to GetLocalizedString: Quit\n"), std::string::npos);
    EXPECT_NE(run.out.find("the module asked the application to terminate"), std::string::npos);
}

TEST(K3hostCommand, AnInstalledHostFindsItsBundleAndServicesBesideItself) {
    namespace fs = std::filesystem;
    k3test::HarnessOptions o;
    o.start = false;
    k3test::HostHarness h(o);
    // <prefix>/bin/k3host, the bundle and the services where the install rules put them.
    const fs::path bin = fs::path(h.path("prefix")) / "bin";
    // lexically_normal() resolves ".." in the text alone, without asking the file system. The
    // result is the plain path, in the form that the host's first output line is compared with
    // below.
    const fs::path bundle = (bin / K3_INSTALLED_BUNDLE_FROM_BIN).lexically_normal();
    const fs::path services = (bin / K3_INSTALLED_SERVICES_FROM_BIN).lexically_normal();
    fs::create_directories(bin);
    // Only the parent folder is made, because the link created below takes the bundle's own name.
    fs::create_directories(bundle.parent_path());
    fs::create_directories(services);
    // A copy: the program's own file must lie in the prefix, not in the build tree.
    fs::copy_file(std::string(K3_BINARY_DIR) + "/k3host", bin / "k3host");
    // The bundle and the services can be links, since the host looks for them by their place in
    // the prefix. Only the program itself has to be a real copy.
    fs::create_directory_symlink(K3_BUNDLE_DIR, bundle);
    for (const char* service : {"Orbel Desktop Service", "OrbelIPCBroker"})
        fs::create_symlink(std::string(K3_BINARY_DIR) + "/" + service, services / service);
    // @wait-service fails the run unless the desktop service reports a start, so status 0 shows
    // that the services in the prefix were found.
    std::ofstream(h.path("script.k3s")) << "@startup\n@wait-service\n";
    const std::string installed = (bin / "k3host").string();

    // The child gets plain "k3host" as argv[0], so the installed program cannot learn its folder
    // from that.
    const K3hostRun run = runK3host({"--script", h.path("script.k3s"), "--level", "warn"}, h.path("out.txt"), installed);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.rfind("== k3host: module " + bundle.string() + "/Contents/MacOS/k3containerUI.so, ", 0), 0u)
        << run.out;
    EXPECT_EQ(run.err.find("cannot install the service stand-in"), std::string::npos) << run.err;

    // Without a bundle beside it, the installed host does not fall back to the build tree's.
    fs::remove(bundle);
    // Removing the bundle took away only the link and not the build tree's bundle behind it. A
    // fallback to that bundle would therefore succeed and be noticed here.
    const K3hostRun missing = runK3host({"--service", "none"}, h.path("out.txt"), installed);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err.rfind("k3host: cannot load " + bundle.string(), 0), 0u) << missing.err;
}

TEST_F(ScriptRunnerTest, AnInteractiveModalSessionTakesItsAnswerFromTheInput) {
    // The alert waits; meanwhile a message line is delivered, then a button pressed.
    std::istringstream input("Echo during the alert\npress Later\n");
    // The responder is shared by all modal sessions and works with this test's runner and input.
    // It is taken out again below, before the checks, so that it does not outlive them.
    k3platform::ModalSessions::setResponder(std::make_shared<k3host::StdinModalResponder>(runner, input));
    auto alert = std::make_unique<k3platform::Alert>();
    alert->setMessageText("Quit?");
    alert->addButtonWithTitle("Quit");
    alert->addButtonWithTitle("Later");
    const int code = alert->runModal();
    k3platform::ModalSessions::setResponder(nullptr);
    // Buttons are numbered in the order they were added: Quit is the first and Later the second.
    EXPECT_EQ(code, k3platform::kAlertSecondButtonReturn);
    ASSERT_EQ(h.delivered("Echo").size(), 1u);
    EXPECT_EQ(h.delivered("Echo")[0].xmlData, "during the alert");
    EXPECT_NE(printed().find("modal (alert"), std::string::npos);
}

TEST_F(ScriptRunnerTest, AnswersSetWhatTheStandInsReplyFromTheLineOrAFile) {
    std::ofstream(h.path("profile.xml")) << "<profileData>\n  <Name>Ada</Name>\n</profileData>\n";
    // profile.xml is given without a folder in the script and is looked up here.
    runner.setBaseFolder(h.tempDir());
    const std::string send = "Send " + echomodule::sendSpec("Applet", "K3Container_BL", "GetUserProfileXml");
    // The answer runs to the end of the line with the blanks around it dropped, so "  true now "
    // becomes "true now". Two quotation marks stand for an empty answer.
    std::istringstream script("@answer K3Container_BL isSelfUpdateAvailable  true now \n"
                              "@answer Core IsOnline \"\"\n"
                              "@answer-file K3Container_BL GetUserProfileXml profile.xml\n"
                              "@answer PanelApplet_UI Hello hi\n" +
                              send + "\n");
    ASSERT_TRUE(runner.run(script, false, false)) << printed();
    auto ask = [&](const std::string& type, const std::string& id, const std::string& name) {
        return h.send("Send", echomodule::sendSpec(type, id, name));
    };
    EXPECT_EQ(ask("Applet", "K3Container_BL", "isSelfUpdateAvailable"), "sent:true now");
    // An empty answer is still an answer. The next test shows that a target nobody set up gives
    // "sent:(null)" instead.
    EXPECT_EQ(ask("Core", "", "IsOnline"), "sent:");
    // Text from a file is kept as it is, with its line breaks and the one at the end; only answers
    // written on the script line are trimmed.
    EXPECT_EQ(ask("Applet", "K3Container_BL", "GetUserProfileXml"), "sent:<profileData>\n  <Name>Ada</Name>\n</profileData>\n");
    // An applet nobody set up answers once a script names it.
    EXPECT_EQ(ask("Applet", "PanelApplet_UI", "Hello"), "sent:hi");
}

TEST_F(ScriptRunnerTest, ExpectationsHoldOrFailWithOneLineNamingTheScriptLine) {
    struct Case {
        std::string script;
        bool holds;
        // Compared with everything the runner printed, so an expectation that holds must print
        // nothing at all.
        std::string printed;  // the one line a failure prints
    };
    std::ofstream(h.path("layout.xml")) << "<a>\n  1</a>\n";
    const std::string queued = "Send " + echomodule::sendSpec("Applet", "K3Container_UINative", "Echo", "later", true);
    const Case cases[] = {
        // Compared as the trace shows it: on one line, blanks at the ends ignored.
        {"@answer-file Core Layout layout.xml\nSend " + echomodule::sendSpec("Core", "", "Layout") +
             "\n@expect-reply sent:<a> 1</a>\n",
         true, ""},
        {"Send " + echomodule::sendSpec("Applet", "NoSuchApplet", "X") + "\n@expect-reply sent:(null)\n", true, ""},
        {queued + "\n@expect Echo\n", true, ""},
        {"Echo x\n@expect-reply y\n", false, "expectation failed: line 2: @expect-reply y: the reply to \"Echo\" is x\n"},
        {"Echo x\n\n# the queued echo came before the last message line\n" + queued + "\nEcho y\n@expect Send\n", false,
         "expectation failed: line 6: @expect Send: no record \"Send\" since line 5 (Echo) (waited 3 s)\n"},
        {"@expect-reply x\n", false, "expectation failed: line 1: @expect-reply x: no message was delivered yet\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::FILE* caseOut = std::tmpfile();
        // Each case gets a new runner, so a failure or a last reply from the case before cannot
        // carry over. The host is shared, which is why its trace is cleared at the end of the
        // loop.
        k3host::ScriptRunner caseRunner(h.host(), caseOut, caseOut);
        caseRunner.setBaseFolder(h.tempDir());
        // The added line is the witness: it is delivered only if the script got past its
        // expectation.
        std::istringstream script(c.script + "Echo after\n");
        EXPECT_EQ(caseRunner.run(script, false, false), c.holds);
        EXPECT_EQ(caseRunner.failed(), !c.holds);
        std::rewind(caseOut);
        std::string text;
        char buf[512];
        while (std::fgets(buf, sizeof(buf), caseOut)) text += buf;
        std::fclose(caseOut);
        EXPECT_EQ(text, c.printed);
        // A failed expectation ends the run: the line after it is not delivered.
        const auto trace = h.host().trace();
        // The trace is checked for being empty first, because the last case fails before any
        // message is delivered and back() needs an element.
        EXPECT_EQ(!trace.empty() && trace.back().message.xmlData == "after", c.holds);
        h.host().clearTrace();
    }
}
