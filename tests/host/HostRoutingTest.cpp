// The host stand-in against the echo module: loading, the reply and release
// convention, routing by target type, re-entrant and queued delivery, logging.
#include "EchoModuleSend.h"
#include "host/HostXml.h"
#include "support/HostHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

using k3host::Direction;
using k3host::HostMessage;

namespace {

using echomodule::sendSpec;
k3test::HarnessOptions echo() { return echomodule::options(); }

// Gives each test its own host with the echo module, already started. The harness is built with
// the fixture, and a failed start in SetUp keeps the test body from running.
struct HostRoutingTest : ::testing::Test {
    k3test::HostHarness h{echo()};
    void SetUp() override { ASSERT_TRUE(h.started()) << h.host().error(); }
};

} // namespace

TEST(HostLoading, MissingModuleOrEntryPointIsAnErrorNotACrash) {
    k3host::ModuleLoader loader;
    EXPECT_FALSE(loader.load("/nonexistent/k3containerUI.so"));
    EXPECT_NE(loader.error().find("/nonexistent/k3containerUI.so"), std::string::npos);

    // A library without the entry points (the platform layer) is refused by name.
    k3host::ModuleLoader other;
    // This file is a real library, so the refusal has to come from the search for entry points,
    // and the error names the one it missed.
    EXPECT_FALSE(other.load(std::string(K3_BINARY_DIR) + "/lib/libk3platform.so"));
    EXPECT_NE(other.error().find("initialize"), std::string::npos) << other.error();
}

TEST(HostLoading, BundleFolderResolvesToTheLibraryInside) {
    k3test::HarnessOptions o = echo();
    o.start = false;
    k3test::HostHarness h(o);
    // The folder stays empty: resolving only builds the path to the library inside and does not
    // need it to exist. y.so is never created either and comes back as given, while an empty path
    // stands for the built bundle.
    std::filesystem::create_directories(h.path("x.bundle"));
    EXPECT_EQ(k3host::ModuleLoader::resolveModulePath(h.path("x.bundle")),
              h.path("x.bundle") + "/Contents/MacOS/k3containerUI.so");
    EXPECT_EQ(k3host::ModuleLoader::resolveModulePath(h.path("y.so")), h.path("y.so"));
    EXPECT_EQ(k3host::ModuleLoader::resolveModulePath(""), k3test::bundleModulePath());
}

TEST_F(HostRoutingTest, ModuleGetsTheCommandLineWithItsIdentity) {
    // The text checked here is the module's own reply, so it shows what arrived on the module's
    // side and not just what the host composed.
    const std::string cl = h.send("CommandLine");
    k3host::HostXml xml(cl);
    ASSERT_TRUE(xml.ok()) << cl;
    EXPECT_EQ(xml.rootName(), "CommandLineArguments");
    EXPECT_EQ(xml.text("appletID"), "K3Container_UINative");
    EXPECT_EQ(xml.text("appletVersion"), "1.0");
    EXPECT_EQ(xml.text("appletInstanceID"), h.host().instanceID());
    EXPECT_EQ(xml.text("isHighDPI"), "false");
    EXPECT_EQ(xml.text("hostSocket"), h.host().services().socketPath());
    EXPECT_FALSE(xml.text("appletDIR").empty());
}

TEST(HostCommandLine, OptionsReplaceOrExtendTheDefaults) {
    auto o = echo();
    // The command line can be read from a host that never started, so no module has to run for
    // this.
    o.start = false;
    o.commandLine = {{"closeWindow", "true"}, {"userGuid", "a<b"}, {"noQuitDialog", "true"}};
    k3test::HostHarness h(o);
    k3host::HostXml xml(h.host().commandLineXml());
    EXPECT_EQ(xml.text("closeWindow"), "true");
    EXPECT_EQ(xml.text("userGuid"), "a<b");  // escaped on the way, read back whole
    EXPECT_EQ(xml.text("noQuitDialog"), "true");
    // A single element shows that an option does not end up beside a default of the same name.
    EXPECT_EQ(xml.all("closeWindow").size(), 1u);
}

TEST_F(HostRoutingTest, ModuleRepliesAreCopiedAndReleasedWithTheModulesFunction) {
    EXPECT_EQ(h.send("Echo", "<p>1</p>"), "<p>1</p>");
    EXPECT_EQ(h.send("NoSuchMessage"), "MethodNotFoundError");
    auto trace = h.host().trace();
    // Exactly two: starting the host leaves no entry in the trace, so index 0 is Echo and index 1
    // the unknown message.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].direction, Direction::ToModule);
    EXPECT_EQ(trace[0].message.message, "Echo");
    // send() was given only a name and a payload; the target and the sender are filled in by the
    // harness.
    EXPECT_EQ(trace[0].message.targetID, "K3Container_UINative");
    EXPECT_EQ(trace[0].message.sourceID, "K3Container_BL");
    EXPECT_TRUE(trace[0].releaseGiven);
    EXPECT_EQ(*trace[0].reply, "<p>1</p>");
}

TEST_F(HostRoutingTest, SynchronousSendsReachTheReceiverOfTheirTargetType) {
    struct Case {
        std::string type, id, message, reply, receiver;
    };
    // The echo module puts "sent:" before what its own send returned. So "sent:" alone is an empty
    // reply, as from ProcessExe, and "sent:(null)" is no reply, as for a target that nobody
    // answers.
    const Case cases[] = {
        {"Applet", "K3Prefs_CoreExt", "Save", "sent:Success", "K3Prefs_CoreExt"},
        {"Applet", "K3Container_BL", "isSelfUpdateAvailable", "sent:false", "K3Container_BL"},
        {"Core", "", "GetCurrentApplicationVersion", "sent:5.1.0.42", "Core"},
        {"Core", "", "IsOnline", "sent:true", "Core"},
        {"CmdCtr", "", "isAppInstalled", "sent:0", "CmdCtr"},
        {"ProcessExe", "", "OnTSRCorruption", "sent:", "ProcessExe"},
        {"Applet", "NoSuchApplet", "Anything", "sent:(null)", "none"},
        {"Invalid", "", "Anything", "sent:(null)", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.id + " " + c.message);
        // Without this, entries of the case before would sit at indices 0 and 1.
        h.host().clearTrace();
        EXPECT_EQ(h.send("Send", sendSpec(c.type, c.id, c.message, "<x/>")), c.reply);
        auto out = h.host().trace();
        ASSERT_GE(out.size(), 2u);
        // The delivery of "Send" first, then the record it made the module send.
        EXPECT_EQ(out[0].direction, Direction::ToModule);
        EXPECT_EQ(out[1].direction, Direction::FromModule);
        EXPECT_EQ(out[1].receiver, c.receiver);
        if (c.receiver != "none") {
            auto got = h.standIn(c.receiver).last(c.message);
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->xmlData, "<x/>");
            EXPECT_EQ(got->sourceID, "K3Container_UINative");
        }
    }
    EXPECT_TRUE(h.logged("no receiver for Applet NoSuchApplet/1.0 message Anything"));
    // Checked after all the cases, so a reply that any of them left unreleased still shows in the
    // count.
    EXPECT_EQ(h.host().outstandingReplies(), 0);
}

TEST_F(HostRoutingTest, AnAppletMatchesByVersionAndTheModuleByInstance) {
    // A version the stand-in does not have is not delivered.
    EXPECT_EQ(h.send("Send", sendSpec("Applet", "K3Container_BL", "isSelfUpdateAvailable", "", false, true, "2.0")),
              "sent:(null)");
    // The module itself: with an empty instance ID or its own, never another one.
    EXPECT_EQ(h.send("Send", sendSpec("Applet", "K3Container_UINative", "Echo", "self")), "sent:self");
    // The last argument is the instance ID. The call before leaves it empty and this one gives the
    // host's own, and both arrive; "other" below matches no instance and gets no reply.
    EXPECT_EQ(h.send("Send", sendSpec("Applet", "K3Container_UINative", "Echo", "self", false, true, "1.0",
                                       h.host().instanceID())),
              "sent:self");
    EXPECT_EQ(h.send("Send", sendSpec("Applet", "K3Container_UINative", "Echo", "self", false, true, "1.0", "other")),
              "sent:(null)");
}

TEST_F(HostRoutingTest, MessageToItselfIsDeliveredReentrantlyWhileTheSendIsOpen) {
    // Send -> (host) -> Send -> (host) -> Echo: two nested deliveries on this thread.
    const std::string inner = sendSpec("Applet", "K3Container_UINative", "Echo", "deep");
    // The inner specification travels as the payload, which sendSpec puts last, so its own bars
    // come after the outer fields. Echo answers "deep", the inner Send makes that "sent:deep" and
    // the outer one "sent:sent:deep".
    EXPECT_EQ(h.send("Send", sendSpec("Applet", "K3Container_UINative", "Send", inner)), "sent:sent:deep");
    auto trace = h.host().trace();
    std::vector<std::string> order;
    for (const auto& e : trace) order.push_back((e.direction == Direction::ToModule ? "in " : "out ") + e.message.message);
    // Entries appear when they start: a delivery before what it makes the module send.
    EXPECT_EQ(order, (std::vector<std::string>{"in Send", "out Send", "in Send", "out Echo", "in Echo"}));
    // Each delivery keeps the reply it had once it returned.
    EXPECT_EQ(*trace[0].reply, "sent:sent:deep");
    // Indices 0, 2 and 4 are the deliveries to the module; 1 and 3 are the sends it made in
    // between.
    EXPECT_EQ(*trace[2].reply, "sent:deep");
    EXPECT_EQ(*trace[4].reply, "deep");
}

TEST_F(HostRoutingTest, AsynchronousRecordsWaitForTheMainLoopAndGetNoReply) {
    // The sender gets its null reply at once, before any delivery: the count is still 0 until the
    // loop is pumped.
    EXPECT_EQ(h.send("Send", sendSpec("Applet", "Analytics_CoreExt", "SetTSRVersion", "<v/>", true)), "sent:(null)");
    EXPECT_EQ(h.send("Send", sendSpec("Applet", "K3Container_UINative", "Echo", "later", true)), "sent:(null)");
    EXPECT_EQ(h.standIn("Analytics_CoreExt").count("SetTSRVersion"), 0u);
    // Both records were queued by the two sends above, and pump returns how many it handled.
    EXPECT_EQ(h.pump(), 2);
    EXPECT_EQ(h.standIn("Analytics_CoreExt").count("SetTSRVersion"), 1u);
    auto trace = h.host().trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().direction, Direction::ToModule);
    // Echo was queued last, so its delivery ends the trace. The trace keeps the reply even though
    // the sender never got it.
    EXPECT_EQ(*trace.back().reply, "later");
}

TEST_F(HostRoutingTest, SynchronousSendFromAnotherThreadIsAnsweredOnThatThread) {
    std::thread::id answeredOn;
    h.standIn("K3Container_BL").on("Where", [&](const HostMessage&) -> k3host::Reply {
        answeredOn = std::this_thread::get_id();
        return "here";
    });
    std::string reply;
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        reply = h.send("Send", sendSpec("Applet", "K3Container_BL", "Where"));
    });
    // This thread waits here while the worker sends, so it cannot be the one that delivers: the
    // send has to be answered without its help. After the join, the values written by the worker
    // can be read without a lock.
    t.join();
    EXPECT_EQ(reply, "sent:here");
    EXPECT_EQ(answeredOn, worker);
}

TEST_F(HostRoutingTest, TestsOverrideRepliesIncludingNoReplyAtAll) {
    h.answer("Core", "GetCurrentApplicationVersion", "9.9.9");
    EXPECT_EQ(h.send("Send", sendSpec("Core", "", "GetCurrentApplicationVersion")), "sent:9.9.9");
    // No reply is not the same as an empty one: the module sees a null pointer, hence "(null)". It
    // also replaces the answer set just before.
    h.standIn("Core").noReply("GetCurrentApplicationVersion");
    EXPECT_EQ(h.send("Send", sendSpec("Core", "", "GetCurrentApplicationVersion")), "sent:(null)");
    // An applet nobody set up starts recording when a test names it.
    h.answer("PanelApplet_UI", "Hello", "hi");
    EXPECT_EQ(h.send("Send", sendSpec("Applet", "PanelApplet_UI", "Hello")), "sent:hi");
}

TEST_F(HostRoutingTest, LogLinesAreFormattedFilteredAndKept) {
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    h.host().log().setStream(out);
    // The first line passes at level 30 and is printed; at 40 the second one, logged in the same
    // way, is held back from the stream.
    h.host().log().setLevel(30);
    h.send("Log", "value 100% <ok>");
    h.host().log().setLevel(40);
    h.send("Log", "below the level");
    // The sink has to let go of the stream before fclose, or a later log line would be written to
    // a closed file.
    h.host().log().setStream(nullptr);
    // Reading starts at the beginning again; a stream open for both also needs a repositioning
    // between writing and reading.
    std::rewind(out);
    std::string printed;
    char buf[512];
    while (std::fgets(buf, sizeof(buf), out)) printed += buf;
    std::fclose(out);
    // The exact comparison covers three things: the layout of the line, the percent sign and angle
    // brackets coming out unchanged, and the second line being absent.
    EXPECT_EQ(printed, "INFO k3echo Echo: value 100% <ok>\n");
    // The level governs only what is printed: the entry is still kept for tests to search.
    EXPECT_TRUE(h.logged("below the level"));
    int level = 0;
    EXPECT_TRUE(k3host::LogSink::parseLevel("warn", level));
    EXPECT_EQ(level, 40);
    // A level may be a name or a plain number, and the number need not match a named level; other
    // words are refused.
    EXPECT_TRUE(k3host::LogSink::parseLevel("15", level));
    EXPECT_EQ(level, 15);
    EXPECT_FALSE(k3host::LogSink::parseLevel("loud", level));
}

TEST(HostLifecycle, MessagesAfterStopReachNobodyAndQueuedOnesAreDropped) {
    k3test::HostHarness h(echo());
    ASSERT_TRUE(h.started());
    // Sent as asynchronous, so it is still in the queue when the host stops.
    h.send("Send", sendSpec("Applet", "K3Container_BL", "Later", "", true));
    h.host().stop();
    EXPECT_EQ(h.send("Echo", "x"), "(null)");
    // Gives a leftover record its chance to be delivered; without the pump, the count of 0 below
    // would prove nothing.
    h.pump();
    EXPECT_EQ(h.standIn("K3Container_BL").count("Later"), 0u);
}
