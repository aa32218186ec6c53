// The self-update relay through processMessage: progress to the web UI, the
// pseudo progress of a silent installation on the virtual clock, the update
// announcement and its dialog shown once, the events passed to the
// business-logic applet.
#include "WorkflowFixture.h"

#include "workflows/SelfUpdateRelay.h"
#include "host/Host.h"
#include "platform/Alert.h"
#include "platform/Clock.h"
#include "window/UIManager.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using k3test::WorkflowTest;

namespace {

using namespace std::chrono_literals;

std::string progress(const std::string& status, const std::string& value, bool start = false) {
    return std::string("<data>") + (start ? "<IPCPackageInstallationStart>true</IPCPackageInstallationStart>" : "") +
           "<ProgressInfo><status>" + status + "</status><progressVal>" + value + "</progressVal></ProgressInfo></data>";
}

struct SelfUpdateTest : WorkflowTest {
    std::shared_ptr<k3platform::ModalScript> script = std::make_shared<k3platform::ModalScript>();
    std::optional<k3platform::ScopedModalResponder> responder;
    std::optional<k3platform::ScopedVirtualClock> clock;

    void SetUp() override {
        clock.emplace();
        WorkflowTest::SetUp();
        responder.emplace(script);
        UIManager::GetInstance()->m_isDOMReady = false;
    }
    void TearDown() override {
        responder.reset();
        // finalize (in the base) must end a pseudo progress that still waits on the virtual clock.
        WorkflowTest::TearDown();
        clock.reset();
    }

    // The progress values the web UI core received, in order ("" for a payload without one).
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const auto& m : h->sent("SelfUpdate")) {
            EXPECT_EQ(m.targetID, "K3Container_UICore");
            const size_t open = m.xmlData.find("<progressVal>"), close = m.xmlData.find("</progressVal>");
            out.push_back(open == std::string::npos ? "" : m.xmlData.substr(open + 13, close - open - 13));
        }
        return out;
    }
    // Waits (real time) until the module's threads wait for their next deadline
    // and the web UI has received n values.
    bool settle(size_t n) {
        return h->pumpUntil([&] { return k3platform::Clock::participantsIdle() && h->sent("SelfUpdate").size() >= n; },
                            2000ms) &&
               h->sent("SelfUpdate").size() == n;
    }
    static std::vector<std::string> range(int from, int to) {
        std::vector<std::string> out;
        for (int v = from; v <= to; ++v) out.push_back(std::to_string(v));
        return out;
    }
};

TEST_F(SelfUpdateTest, ASilentStretchShowsAPseudoProgressUpToNinety) {
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "40", true)), "<undefined/>");
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(shown(), std::vector<std::string>{"43"});
    // The start message itself was not relayed: its value would be 40.
    EXPECT_TRUE(h->logged("IPC package update detected. Running psuedo progress for sometime."));

    // One step every 5 seconds of the platform clock, not sooner.
    k3platform::Clock::advance(4900ms);
    EXPECT_TRUE(settle(1));
    k3platform::Clock::advance(100ms);
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(shown().back(), "44");

    for (size_t n = 3; n <= 48; ++n) {
        k3platform::Clock::advance(5s);
        ASSERT_TRUE(settle(n)) << n;
    }
    EXPECT_EQ(shown(), range(43, 90));
    // It never goes beyond 90.
    k3platform::Clock::advance(60s);
    EXPECT_TRUE(settle(48));

    // Ended on its own, it is still recorded: real values up to 90 are dropped.
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "90")), "<undefined/>");
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "91")), "true");
    EXPECT_EQ(shown().back(), "91");
}

TEST_F(SelfUpdateTest, RealProgressAboveThePseudoValueEndsIt) {
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "40", true)), "<undefined/>");
    ASSERT_TRUE(settle(1));
    k3platform::Clock::advance(5s);
    ASSERT_TRUE(settle(2));  // 43, 44

    // Not above the shown value: dropped, so the bar never moves back.
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "30")), "<undefined/>");
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "44")), "<undefined/>");
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "not a number")), "<undefined/>");
    // No value at all: relayed, and the pseudo progress goes on.
    EXPECT_EQ(h->send("SelfUpdateMessage", "<data><ProgressInfo><status>error</status></ProgressInfo></data>"),
              "true");
    ASSERT_TRUE(settle(3));
    k3platform::Clock::advance(5s);
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(shown(), (std::vector<std::string>{"43", "44", "", "45"}));

    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "60")), "true");
    EXPECT_TRUE(h->logged("Stop running Psuedo Progress"));
    k3platform::Clock::advance(30s);
    EXPECT_TRUE(settle(5));
    EXPECT_EQ(shown(), (std::vector<std::string>{"43", "44", "", "45", "60"}));
    EXPECT_FALSE(context()->pseudoProgressThread);

    // Idle again: every value is relayed as it comes.
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "50")), "true");
    EXPECT_EQ(shown().back(), "50");
}

TEST_F(SelfUpdateTest, AnErrorEndsItWithTheGreaterValue) {
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "47", true)), "<undefined/>");
    ASSERT_TRUE(settle(1));  // 50
    const std::string error = "<data><ProgressInfo><status>error</status><progressVal>10</progressVal>"
                              "<code>E7</code></ProgressInfo></data>";
    EXPECT_EQ(h->send("SelfUpdateMessage", error), "true");
    const auto last = h->sent("SelfUpdate").back().xmlData;
    // The web UI's envelope lays the document out anew; the number is the one changed.
    EXPECT_NE(last.find("<progressVal>50</progressVal>"), std::string::npos) << last;
    EXPECT_NE(last.find("<code>E7</code>"), std::string::npos) << last;
    k3platform::Clock::advance(30s);
    EXPECT_TRUE(settle(2));
}

TEST_F(SelfUpdateTest, StartsNearTheTopAndWithoutAValue) {
    struct Case {
        const char* value;
        std::vector<std::string> shown;
    };
    const Case cases[] = {{"87", {"90"}}, {"88", {}}, {"95", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        restartModule();
        EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", c.value, true)), "<undefined/>");
        ASSERT_TRUE(settle(c.shown.size()));
        k3platform::Clock::advance(30s);
        ASSERT_TRUE(settle(c.shown.size()));
        EXPECT_EQ(shown(), c.shown);
        // Still recorded: a value up to 90 is dropped.
        EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "89")), "<undefined/>");
        h->host().clearTrace();
    }

    // A start without progress tags ends at once and leaves the value as it was.
    restartModule();
    context()->pseudoProgressValue = 12;
    EXPECT_EQ(h->send("SelfUpdateMessage",
                      "<data><IPCPackageInstallationStart>true</IPCPackageInstallationStart></data>"),
              "<undefined/>");
    ASSERT_TRUE(settle(0));
    EXPECT_EQ(context()->pseudoProgressValue.load(), 12);
    // A second start while one is recorded is a progress message.
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "13", true)), "true");
    EXPECT_EQ(shown(), std::vector<std::string>{"13"});
}

TEST_F(SelfUpdateTest, PayloadsThatAreNotXmlAreRelayedAsTheyCome) {
    EXPECT_EQ(h->send("SelfUpdateMessage", "half <progressVal>5"), "true");
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "5")), "true");
    EXPECT_EQ(shown().size(), 2u);
}

TEST_F(SelfUpdateTest, AStopDuringASendInProgressNeitherWaitsNorDeadlocks) {
    // The web UI core keeps the pseudo thread's second value until released;
    // the main thread's own relays are answered at once.
    const auto mainThread = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable cv;
    bool release = false, holding = false;
    int pseudoSends = 0;
    h->standIn("K3Container_UICore").on("SelfUpdate", [&](const k3host::HostMessage&) -> k3host::Reply {
        if (std::this_thread::get_id() == mainThread) return "ok";
        std::unique_lock lock(m);
        if (++pseudoSends == 2) {
            holding = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        }
        return "ok";
    });
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "40", true)), "<undefined/>");
    ASSERT_TRUE(settle(1));
    k3platform::Clock::advance(5s);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 2s, [&] { return holding; }));
    }
    // The thread is inside its send of 44: the stop does not wait for it.
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "70")), "true");
    EXPECT_FALSE(context()->pseudoProgressThread);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    k3platform::Clock::advance(30s);
    ASSERT_TRUE(h->pumpUntil([] { return k3platform::Clock::participantsIdle(); }));
    // The value already being sent arrived; nothing after it.
    EXPECT_EQ(pseudoSends, 2);
    // TearDown's finalize joins the stopped thread.
}

TEST_F(SelfUpdateTest, FinalizeEndsARunningPseudoProgressAtOnce) {
    EXPECT_EQ(h->send("SelfUpdateMessage", progress("installing", "10", true)), "<undefined/>");
    ASSERT_TRUE(settle(1));
    // Waiting for a pause on a clock that no longer moves would never end.
    stopModule();
    EXPECT_TRUE(k3platform::Clock::participantsIdle());
    EXPECT_EQ(shown(), std::vector<std::string>{"13"});
    startModule();
}

TEST_F(SelfUpdateTest, AnAvailableUpdateIsAnnouncedAndItsDialogShownOnce) {
    h->host().localisation().setText("$$$/TSRC/NewVersionNotification", "A new version is available");
    h->host().localisation().setText("$$$/TSRC/NewVersionDialog", "Update Tessaro now?");
    h->host().localisation().setText("$$$/TSRC/Update", "Update");
    h->host().localisation().setText("$$$/TSRC/Quit", "Quit");

    // Before any announcement there is no dialog, and the window waits for its page.
    EXPECT_EQ(h->send("ShowUpdateDialog"), "true");
    EXPECT_TRUE(h->logged("ShowContainerWindow - DOM is not Ready, so ignoring the message"));

    k3host::HostMessage announce;
    announce.targetID = k3host::Host::kModuleID;
    announce.targetVersion = k3host::Host::kModuleVersion;
    announce.sourceID = "SelfUpdater";
    announce.sourceVersion = "2.0";
    announce.sourceInstanceID = "SU-1";
    announce.message = "DoSelfUpdate";
    const auto reply = h->host().deliver(announce);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "true");
    EXPECT_TRUE(context()->updateAvailable);
    const auto tray = h->sent("ShowTrayNotification");
    ASSERT_EQ(tray.size(), 1u);
    EXPECT_TRUE(tray[0].isAsync);
    EXPECT_FALSE(tray[0].mainThread);
    for (const char* piece : {"<message>A new version is available</message>", "<onActionMessage>ShowUpdateDialog</",
                              "<id>SelfUpdater</id>", "<version>2.0</version>", "SU-1"})
        EXPECT_NE(tray[0].xmlData.find(piece), std::string::npos) << piece << " in " << tray[0].xmlData;
    EXPECT_EQ(k3test::only(timeline(), {"hideMainWindow"}).size(), 1u);

    std::string seen;
    script->then([&] {
        auto alerts = k3platform::Alert::running();
        ASSERT_EQ(alerts.size(), 1u);
        seen = alerts[0]->messageText();
        for (const auto& b : alerts[0]->buttons()) seen += " [" + b->title() + "]";
        if (alerts[0]->alertStyle() == k3platform::AlertStyle::Warning) seen += " warning";
    }, "look");
    script->pressButton(0);
    UIManager::GetInstance()->m_isDOMReady = true;
    EXPECT_EQ(h->send("ShowUpdateDialog"), "true");
    EXPECT_EQ(seen, "Update Tessaro now? [Update] [Quit] warning");
    EXPECT_EQ(k3test::only(timeline(), {"showMainWindow"}).size(), 1u);
    // Once in the life of the module: no step is left for a second dialog.
    EXPECT_EQ(h->send("ShowUpdateDialog"), "true");
    h->pump();
    const auto answer = h->sent("OnUpdateConfirmation");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].targetID, "K3Container_BL");
    EXPECT_TRUE(answer[0].isAsync);
    EXPECT_FALSE(answer[0].mainThread);
    EXPECT_EQ(h->standIn("K3Container_BL").count("OnUpdateConfirmation"), 1u);

    // A new life: the second button answers the cancel.
    restartModule();
    h->send("DoSelfUpdate", "", "SelfUpdater");
    script->pressButton(1);
    EXPECT_EQ(h->send("ShowUpdateDialog"), "true");
    h->pump();
    EXPECT_EQ(h->standIn("K3Container_BL").count("OnUpdateConfirmationCancel"), 1u);
}

TEST_F(SelfUpdateTest, EventsGoToTheBusinessLogicAppletUnderTheirActionName) {
    h->standIn("K3Container_BL").on("SUStart", "R");
    const std::string payload = "<x><action>SUStart</action><v>1</v></x>";
    EXPECT_EQ(h->send("SelfUpdateEventHandle", payload), "R");
    const auto sent = h->sent("SUStart");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].xmlData, payload);
    EXPECT_EQ(sent[0].sourceID, "K3Container_UINative");
    EXPECT_FALSE(sent[0].isAsync);

    // Without an action the copy still goes, with an empty name.
    EXPECT_EQ(h->send("SelfUpdateEventHandle", "<x/>"), "<undefined/>");
    EXPECT_EQ(h->standIn("K3Container_BL").count(""), 1u);
}

TEST_F(SelfUpdateTest, AnUpdateIsAvailableOnlyForTheReplyTrue) {
    const std::pair<const char*, bool> cases[] = {{"true", true}, {"1", false}, {"True", false}, {"", false}};
    for (const auto& [reply, available] : cases) {
        SCOPED_TRACE(reply);
        h->answer("K3Container_BL", "isSelfUpdateAvailable", reply);
        EXPECT_EQ(isSelfUpdateAvailable(), available);
    }
}

TEST(SplitProgressXml, SplitsAroundTheFirstTags) {
    std::string prefix = "p", suffix = "s";
    int value = -1;
    ASSERT_TRUE(splitProgressXml("a<progressVal> 7x</progressVal>b<progressVal>9</progressVal>", prefix, suffix, value));
    EXPECT_EQ(prefix, "a<progressVal>");
    EXPECT_EQ(suffix, "</progressVal>b<progressVal>9</progressVal>");
    EXPECT_EQ(value, 7);
    ASSERT_TRUE(splitProgressXml("<progressVal>-3</progressVal>", prefix, suffix, value));
    EXPECT_EQ(value, -3);
    ASSERT_TRUE(splitProgressXml("<progressVal></progressVal>", prefix, suffix, value));
    EXPECT_EQ(value, 0);

    prefix = "p", suffix = "s", value = -1;
    EXPECT_FALSE(splitProgressXml("a<progressVal>7", prefix, suffix, value));
    EXPECT_FALSE(splitProgressXml("7</progressVal>", prefix, suffix, value));
    EXPECT_EQ(prefix, "p");
    EXPECT_EQ(suffix, "s");
    EXPECT_EQ(value, -1);
}

} // namespace
