// Quit and relaunch through processMessage: the confirmation a user sees
// once, the teardown in its order, the disable counter, the relaunch hand-over.
#include "WorkflowFixture.h"

#include "platform/Alert.h"

#include <optional>

using k3test::only;
using k3test::WorkflowTest;

namespace {

// The full teardown as timeline entries, used in two ways: as the expected order and as the filter
// handed to only(). SetValue is the write of the "shown" preference and occurs only after a
// confirmed dialog, so tests without a dialog compare with shorter lists of their own.
const std::vector<std::string> kTeardown = {"hideMainWindow",
                                            "SetValue",
                                            "tsrc.core.AppletUnRegistration",
                                            "ReleaseWaitingRequests",
                                            "ShuttingDown",
                                            "showTrayNotificationIcon(false)",
                                            "quit"};

// Answers modal alerts from a queue of script steps. The steps must be queued before the message
// that opens the alert is sent, because that send returns only after the alert has been answered.
struct QuitTest : WorkflowTest {
    std::shared_ptr<k3platform::ModalScript> script = std::make_shared<k3platform::ModalScript>();
    // Optional so that its lifetime can be set by hand: created after the base SetUp, gone before
    // the base TearDown.
    std::optional<k3platform::ScopedModalResponder> responder;

    void SetUp() override {
        WorkflowTest::SetUp();
        responder.emplace(script);
        // The expected values of `seen` repeat these texts, so a change here must be made there
        // too.
        h->host().localisation().setText("$$$/TSRC/QuitConfirmationMini", "Quit Tessaro?");
        h->host().localisation().setText("$$$/TSRC/Quit", "Quit");
        h->host().localisation().setText("$$$/TSRC/DontQuit", "Don't Quit");
        h->host().localisation().setText("$$$/TSRC/RelaunchConfirmation", "Relaunch Tessaro?");
        h->host().localisation().setText("$$$/TSRC/Relaunch", "Relaunch");
        h->host().localisation().setText("$$$/TSRC/DontRelaunch", "Don't Relaunch");
    }
    // What the user saw of the innermost alert, noted by the script.
    std::string seen;
    // Looks at nothing itself: it queues a step that runs once the alert is up. Call it before the
    // send and follow it with a step that answers the alert. The ASSERT inside leaves only the
    // lambda, so the test body goes on and `seen` keeps its old value.
    void noteAlert() {
        script->then([this] {
            auto alerts = k3platform::Alert::running();
            ASSERT_FALSE(alerts.empty());
            const k3platform::Alert* a = alerts.back();
            seen = a->messageText();
            for (const auto& b : a->buttons()) seen += " [" + b->title() + "]";
            if (a->alertStyle() == k3platform::AlertStyle::Critical) seen += " critical";
        }, "note the alert");
    }
    void TearDown() override {
        responder.reset();
        WorkflowTest::TearDown();
    }
    size_t received(const std::string& name) { return h->standIn("K3Container_BL").count(name); }
};

TEST_F(QuitTest, AFirstQuitAsksAndTheConfirmedQuitTearsDownInOrder) {
    signIn();
    EXPECT_EQ(h->send("EnableQuit"), "true");
    noteAlert();
    // Runs inside the alert opened by the outer Quit below, so both sends are nested in a request
    // that has not returned yet.
    script->then([this] {
        // Delivered while the confirmation is up: dropped.
        EXPECT_EQ(h->send("Quit"), "false");
        EXPECT_EQ(h->send("ShowQuitDialog"), "false");
    }, "quit again");
    // Buttons count from 0 in the order of their titles: 0 is Quit, 1 is Don't Quit.
    script->pressButton(0);

    const size_t from = traceSize();
    // "false" although the user confirms: the answer comes back later as a message of its own, so
    // this request has not quit anything yet.
    EXPECT_EQ(h->send("Quit"), "false");
    EXPECT_EQ(script->remaining(), 0u);
    EXPECT_EQ(seen, "Quit Tessaro? [Quit] [Don't Quit] critical");
    EXPECT_TRUE(h->logged("Received Quit message when Quit dialog is shown - Message dropped "));
    // The state between the click and the handling of the answer. The dialog flag stays set until
    // the confirmation is handled, and only then does the shutdown begin.
    EXPECT_TRUE(context()->quitInProgress);
    EXPECT_TRUE(context()->quitDialogShown);
    EXPECT_FALSE(context()->shuttingDown);

    // The confirmation is asynchronous and needs the main loop. Waiting for ShuttingDown as well
    // makes sure the teardown it causes has begun before the order is read.
    ASSERT_TRUE(h->pumpUntil([this] { return !h->delivered("OnUIQuitConfirmation").empty() &&
                                             !h->sent("ShuttingDown").empty(); }));
    const auto answer = h->delivered("OnUIQuitConfirmation");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(answer[0].isAsync);
    EXPECT_TRUE(answer[0].mainThread);
    EXPECT_EQ(answer[0].targetInstanceID, h->host().instanceID());

    auto order = only(timeline(from), {"hideMainWindow", "SetValue", "tsrc.core.AppletUnRegistration",
                                       "ReleaseWaitingRequests", "ShuttingDown", "showTrayNotificationIcon(false)",
                                       "quit"});
    EXPECT_EQ(order, kTeardown);
    EXPECT_EQ(generalPref("quitShownToUser"), "1");
    EXPECT_TRUE(context()->shuttingDown);
    EXPECT_FALSE(context()->quitDialogShown);

    const auto release = h->sent("ReleaseWaitingRequests");
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(release[0].targetType, "Core");
    EXPECT_EQ(release[0].xmlData, "");
    EXPECT_FALSE(release[0].isAsync);
    const auto down = h->sent("ShuttingDown");
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].targetType, "Core");
    // An explicit undefined document, unlike the empty payload of ReleaseWaitingRequests above.
    EXPECT_EQ(down[0].xmlData, "<undefined/>");
    EXPECT_EQ(received("tsrc.core.AppletUnRegistration"), 1u);

    // The quit is under way: a further request changes nothing. The request is
    // trace entry `quit` (kept as its delivery begins); what it caused follows it.
    const size_t quit = traceSize();
    // The reply is "true" once the teardown has run, but "false" while the dialog is still up; the
    // two cases also log different texts.
    EXPECT_EQ(h->send("Quit"), "true");
    EXPECT_TRUE(h->logged("Received Quit message when Quit is already in progress - Message dropped "));
    EXPECT_TRUE(only(timeline(quit + 1), kTeardown).empty());
}

// The preference outlives the module, while the enable counter starts anew, hence the second
// EnableQuit after the restart.
TEST_F(QuitTest, TheSameUserIsNotAskedAgainAfterARestart) {
    signIn();
    h->send("EnableQuit");
    script->pressButton(0);
    EXPECT_EQ(h->send("Quit"), "false");
    // Lets the queued confirmation run; the preference is written during that teardown, not by the
    // click.
    h->pump();
    ASSERT_EQ(generalPref("quitShownToUser"), "1");

    restartModule();
    signIn();
    h->send("EnableQuit");
    EXPECT_EQ(h->send("ShouldShowQuitDialog"), "false");
    const size_t from = traceSize();
    // No script step is left: a dialog would fail the test.
    EXPECT_EQ(h->send("Quit"), "true");
    // No pump is needed here: without a dialog the teardown runs inside the send itself.
    auto order = only(timeline(from), kTeardown);
    // No dialog was shown, so the preference is not written again.
    EXPECT_EQ(order, (std::vector<std::string>{"hideMainWindow", "tsrc.core.AppletUnRegistration",
                                               "ReleaseWaitingRequests", "ShuttingDown",
                                               "showTrayNotificationIcon(false)", "quit"}));
}

TEST_F(QuitTest, TheSecondButtonCancelsAndTheNextQuitAsksAgain) {
    signIn();
    h->send("EnableQuit");
    script->pressButton(1);
    EXPECT_EQ(h->send("Quit"), "false");
    ASSERT_TRUE(h->pumpUntil([this] { return !h->delivered("OnUIQuitConfirmationCancel").empty(); }));
    // Gives anything queued after the cancel a chance to run, so that the checks for absence below
    // mean something.
    h->pump();
    EXPECT_FALSE(context()->quitInProgress);
    EXPECT_FALSE(context()->quitDialogShown);
    EXPECT_TRUE(h->sent("ShuttingDown").empty());
    // A cancel does not count as having been asked, which is why the next Quit shows the dialog
    // again.
    EXPECT_EQ(generalPref("quitShownToUser"), "(unset)");

    noteAlert();
    script->pressButton(0);
    EXPECT_EQ(h->send("Quit"), "false");
    EXPECT_EQ(seen, "Quit Tessaro? [Quit] [Don't Quit] critical");
    ASSERT_TRUE(h->pumpUntil([this] { return !h->sent("ShuttingDown").empty(); }));
}

// Each EnableQuit adds one and each DisableQuit takes one away; quitting is allowed above zero.
// The steps give 1, 2, 3, 2, 1, 0, 1. Were the counter held at 1, the first DisableQuit would
// already answer "false".
TEST_F(QuitTest, QuitIsRefusedWhileDisabledAndTheCounterIsNotClamped) {
    EXPECT_EQ(h->send("IsQuitEnabled"), "false");
    EXPECT_EQ(h->send("Quit"), "false");
    EXPECT_TRUE(h->logged("Quit functionality is currently disabled "));
    EXPECT_FALSE(context()->quitInProgress);

    struct Step {
        const char* message;
        const char* enabledAfter;
    };
    const Step steps[] = {{"EnableQuit", "true"},  {"EnableQuit", "true"},  {"EnableQuit", "true"},
                          {"DisableQuit", "true"}, {"DisableQuit", "true"}, {"DisableQuit", "false"},
                          {"EnableQuit", "true"}};
    for (const Step& s : steps) {
        // The third argument is the sender, whose name ends up in the log lines checked below.
        EXPECT_EQ(h->send(s.message, "", "SomeApplet"), "true");
        EXPECT_EQ(h->send("IsQuitEnabled"), s.enabledAfter) << "after " << s.message;
    }
    EXPECT_TRUE(h->logged("EnableQuit...SomeApplet"));
    EXPECT_TRUE(h->logged("DisableQuit...SomeApplet"));

    // Takes the counter from 1 back to 0. noQuitDialog skips the question, not the check that
    // quitting is enabled.
    h->send("DisableQuit");
    EXPECT_EQ(h->send("Quit", "<data><noQuitDialog>true</noQuitDialog></data>"), "false");
    EXPECT_TRUE(h->sent("ShuttingDown").empty());
}

TEST_F(QuitTest, NoDialogWhenAskedNotToOrWithoutAUser) {
    struct Case {
        const char* payload;
        bool user;
    };
    // The name of the root element does not matter. In the last two cases it is the missing user
    // that avoids the question, and a payload that does not parse does not stop the quit.
    const Case cases[] = {
        {"<CommandLineArguments><noQuitDialog>true</noQuitDialog></CommandLineArguments>", true},
        {"<data><noQuitDialog>true</noQuitDialog></data>", true},
        {"", false},
        {"not xml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // Each case needs a fresh context, as the previous one ended in a shutdown and would have
        // its next Quit dropped.
        restartModule();
        if (c.user) signIn();
        h->send("EnableQuit");
        // The trace is kept across restarts, so the order must be read from this point on.
        const size_t from = traceSize();
        EXPECT_EQ(h->send("Quit", c.payload), "true");
        EXPECT_EQ(only(timeline(from), {"ShuttingDown", "quit"}), (std::vector<std::string>{"ShuttingDown", "quit"}));
        EXPECT_TRUE(h->sent("SetValue").empty());
    }
}

TEST_F(QuitTest, ANoQuitDialogOfFalseStillAsks) {
    signIn();
    h->send("EnableQuit");
    script->pressButton(1);
    EXPECT_EQ(h->send("Quit", "<data><noQuitDialog>false</noQuitDialog></data>"), "false");
    // The reply "false" would also come from a disabled quit; the used-up step proves that the
    // dialog was shown.
    EXPECT_EQ(script->remaining(), 0u);
}

// Needs neither EnableQuit nor a user, since the confirmation message goes straight to the
// teardown. The closing "quit" is absent because the application is already terminating.
TEST_F(QuitTest, TheApplicationsOwnTerminationIsNotAskedForAgain) {
    const size_t from = traceSize();
    EXPECT_EQ(h->send("OnUIQuitConfirmation", "<data><quit>applicationShouldTerminate</quit></data>"), "true");
    EXPECT_EQ(only(timeline(from), kTeardown),
              (std::vector<std::string>{"hideMainWindow", "tsrc.core.AppletUnRegistration", "ReleaseWaitingRequests",
                                        "ShuttingDown", "showTrayNotificationIcon(false)"}));
    EXPECT_TRUE(context()->shuttingDown);
}

TEST_F(QuitTest, SetQuitConfirmationDoneAnswersOnlyTheQuitConfirmation) {
    signIn();
    h->send("EnableQuit");
    // Takes the place of a button press: the message itself ends the alert.
    script->then([this] { EXPECT_EQ(h->send("setQuitConfirmationDone"), "<undefined/>"); }, "accept by message");
    EXPECT_EQ(h->send("Quit"), "false");
    EXPECT_EQ(script->remaining(), 0u);
    ASSERT_TRUE(h->pumpUntil([this] { return !h->sent("ShuttingDown").empty(); }));
    EXPECT_EQ(h->delivered("OnUIQuitConfirmation").size(), 1u);
    EXPECT_EQ(generalPref("quitShownToUser"), "1");

    // With the relaunch confirmation up instead, nothing is answered.
    restartModule();
    signIn();
    h->send("EnableQuit");
    script->then([this] { h->send("setQuitConfirmationDone"); }, "accept by message");
    // Needed to close the alert, since the message before it leaves the relaunch dialog open. Had
    // the message answered it, this step would remain and the check of remaining() would fail.
    script->pressButton(1);
    EXPECT_EQ(h->send("ShowReLaunchDialog"), "true");
    EXPECT_EQ(script->remaining(), 0u);
    h->pump();
    EXPECT_EQ(h->delivered("OnUIRelaunchConfirmationCancel").size(), 1u);
    EXPECT_TRUE(h->delivered("OnUIRelaunchConfirmation").empty());
    EXPECT_EQ(h->delivered("OnUIQuitConfirmation").size(), 1u);  // the first life's only
}

TEST_F(QuitTest, OnQuitConfirmationDoneOnlyMarksTheShutdown) {
    EXPECT_EQ(h->send("OnQuitConfirmationDone"), "true");
    EXPECT_TRUE(context()->shuttingDown);
    // Without a starting point the timeline covers the whole trace, so no part of the teardown has
    // run at all.
    EXPECT_TRUE(only(timeline(), kTeardown).empty());
}

TEST_F(QuitTest, ARelaunchConfirmationReachesTheBusinessLogicApplet) {
    signIn();
    h->send("EnableQuit");
    noteAlert();
    script->pressButton(0);
    // "true" even though the user is asked, where Quit answers "false"; the decision follows as a
    // message to the applet.
    EXPECT_EQ(h->send("ShowReLaunchDialog"), "true");
    EXPECT_EQ(seen, "Relaunch Tessaro? [Relaunch] [Don't Relaunch] critical");
    ASSERT_TRUE(h->pumpUntil([this] { return received("RelaunchConfirmationDone") == 1; }));
    // Kept apart from quitShownToUser, so each of the two questions is asked in its own right.
    EXPECT_EQ(generalPref("relaunchShownToUser"), "1");
    EXPECT_FALSE(context()->relaunchDialogShown);
    const auto done = h->sent("RelaunchConfirmationDone");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].isAsync);
    EXPECT_EQ(done[0].xmlData, "");
    EXPECT_EQ(only(timeline(), {"hideMainWindow", "SetValue", "RelaunchConfirmationDone"}),
              (std::vector<std::string>{"hideMainWindow", "SetValue", "RelaunchConfirmationDone"}));

    // Asked once: the next relaunch goes ahead at once.
    EXPECT_EQ(h->send("ShowReLaunchDialog"), "true");
    h->pump();
    EXPECT_EQ(received("RelaunchConfirmationDone"), 2u);
}

TEST_F(QuitTest, RelaunchRefusalsComeInTheirOrder) {
    // Both reasons to refuse hold at first. Only the quit message is logged, which shows that the
    // counter is checked before the sign-out flag.
    context()->signOutDisabled = true;
    EXPECT_EQ(h->send("ShowReLaunchDialog"), "false");
    EXPECT_TRUE(h->logged("Quit is not enabled So Ignoring Relaunch Trigger"));
    EXPECT_FALSE(h->logged("Signout is disabled.Ignoring Relaunch Trigger"));
    h->send("EnableQuit");
    EXPECT_EQ(h->send("ShowReLaunchDialog"), "false");
    EXPECT_TRUE(h->logged("Signout is disabled.Ignoring Relaunch Trigger"));
    context()->signOutDisabled = false;

    // Without a user the relaunch goes ahead without asking.
    EXPECT_EQ(h->send("ShowReLaunchDialog"), "true");
    h->pump();
    EXPECT_EQ(received("RelaunchConfirmationDone"), 1u);
    EXPECT_TRUE(h->logged("User Profile is not there, so not showing Relaunch Dialog. Relaunching..."));

    // A cancelled confirmation sends nothing and clears its flag.
    signIn();
    script->pressButton(1);
    EXPECT_EQ(h->send("ShowReLaunchDialog"), "true");
    h->pump();
    // Still the one from the relaunch without a user; the cancel added none.
    EXPECT_EQ(received("RelaunchConfirmationDone"), 1u);
    EXPECT_FALSE(context()->relaunchDialogShown);
    EXPECT_EQ(generalPref("relaunchShownToUser"), "(unset)");
}

TEST_F(QuitTest, RelaunchWorkflowKeepsTheNewCommandLineAndPassesItOn) {
    const std::string commandLine = "<CommandLineArguments><appID>X</appID></CommandLineArguments>";
    EXPECT_EQ(h->send("RelaunchWorkflow", commandLine), "<undefined/>");
    EXPECT_EQ(context()->getCommandLineXml(), commandLine);
    const auto forwarded = h->sent("RelaunchWorkflow");
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].targetID, "K3Container_BL");
    // The forwarded copy carries the module as its sender, with the payload unchanged.
    EXPECT_EQ(forwarded[0].sourceID, "K3Container_UINative");
    EXPECT_EQ(forwarded[0].xmlData, commandLine);
    EXPECT_EQ(received("RelaunchWorkflow"), 1u);
}

} // namespace
