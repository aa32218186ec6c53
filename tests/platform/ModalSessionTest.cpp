/*
 * Drives modal alerts and windows through scripts in place of a user. A test queues steps in a
 * script, installs it with a scoped responder and calls runModal, which blocks while the steps act
 * on the innermost session and returns the response code. The responder therefore has to be in
 * place before the session starts. Other tests end sessions through posted work, leave them by an
 * exception, or run them with no responder, with a script that runs out, or on the wrong thread.
 */
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/ModalScript.h"
#include "platform/PlatformLog.h"
#include "platform/ScreenDump.h"
#include "platform/UserActions.h"
#include "platform/MainThreadCheck.h"
#include "support/MainThreadCheck.h"
#include "support/WindowSystemFixture.h"

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace k3platform;

namespace {
struct ModalSessionTest : k3test::WindowSystemTest {
    // Buttons are added in the order given, and that order fixes both the index a script presses
    // and the code returned: with Quit and Cancel, index 1 is Cancel and gives the second button's
    // code.
    std::unique_ptr<Alert> makeAlert(const std::string& message, std::vector<std::string> buttons) {
        auto a = std::make_unique<Alert>();
        a->setMessageText(message);
        a->setInformativeText("details of " + message);
        for (const auto& b : buttons) a->addButtonWithTitle(b);
        return a;
    }
};
} // namespace

TEST_F(ModalSessionTest, ScriptedPressAnswersWithThatButtonsCode) {
    struct Case {
        size_t press;
        int code;
    } cases[] = {{0, kAlertFirstButtonReturn}, {1, kAlertSecondButtonReturn}};
    for (const auto& c : cases) {
        auto script = std::make_shared<ModalScript>();
        script->pressButton(c.press);
        ScopedModalResponder responder(script);
        auto alert = makeAlert("Quit?", {"Quit", "Cancel"});
        EXPECT_EQ(alert->runModal(), c.code);
        // Once answered, the alert must be fully gone: not running, its window hidden and the
        // session stack empty.
        EXPECT_FALSE(alert->isRunning());
        EXPECT_FALSE(alert->window().isVisible());
        EXPECT_EQ(ModalSessions::depth(), 0u);
    }
}

TEST_F(ModalSessionTest, NestedAlertIsAnsweredFirstAndEachGetsItsOwnCode) {
    auto outer = makeAlert("Outer", {"OK", "Cancel"});
    auto inner = makeAlert("Inner", {"Yes", "No"});
    std::vector<std::string> order;
    int innerCode = 0;
    std::string dumpDuringInner;
    auto script = std::make_shared<ModalScript>();
    // This step does not return until the inner alert is answered, so the steps queued after it
    // are used up by the inner session first.
    script->then([&] {
        // A message delivered during the outer session shows another alert.
        innerCode = inner->runModal();
        order.push_back("inner done");
    }, "deliver message");
    // Runs while both sessions are open, so the dump must name both alerts.
    script->then([&] { dumpDuringInner = dumpScreen(); }, "look");
    script->pressButton(0);  // answers the inner alert
    script->pressButton(1);  // then the outer one
    ScopedModalResponder responder(script);
    const int outerCode = outer->runModal();
    order.push_back("outer done");
    EXPECT_EQ(innerCode, kAlertFirstButtonReturn);
    EXPECT_EQ(outerCode, kAlertSecondButtonReturn);
    EXPECT_EQ(order, (std::vector<std::string>{"inner done", "outer done"}));
    // Both presses were used, one for each session, with nothing left over.
    EXPECT_EQ(script->remaining(), 0u);
    EXPECT_NE(dumpDuringInner.find("Modal alert \"Outer\""), std::string::npos) << dumpDuringInner;
    EXPECT_NE(dumpDuringInner.find("Modal alert \"Inner\""), std::string::npos);
}

TEST_F(ModalSessionTest, ScreenDumpShowsTheAlertsTextsAndButtons) {
    auto alert = makeAlert("Sign out?", {"Sign Out", "Cancel"});
    alert->setAlertStyle(AlertStyle::Critical);
    std::string dump;
    auto script = std::make_shared<ModalScript>();
    // The dump has to be taken by a step, because runModal returns only after the alert has been
    // closed.
    script->then([&] { dump = dumpScreen(); }, "look").pressButton(1);
    ScopedModalResponder responder(script);
    alert->runModal();
    EXPECT_NE(dump.find("NSAlertPanel"), std::string::npos) << dump;
    EXPECT_NE(dump.find("style=critical"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text=\"Sign out?\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("text=\"details of Sign out?\""), std::string::npos);
    EXPECT_NE(dump.find("NSButton"), std::string::npos);
    EXPECT_NE(dump.find("title=\"Sign Out\""), std::string::npos);
    EXPECT_NE(dump.find("title=\"Cancel\""), std::string::npos);
    EXPECT_EQ(dumpScreen().find("Sign out?"), std::string::npos);  // gone once answered
}

TEST_F(ModalSessionTest, PostedWorkRunsInsideTheSession) {
    auto alert = makeAlert("Busy", {"OK"});
    bool ran = false;
    // Queued before the session exists, so it can run only once runModal turns the main loop.
    RunLoop::main().post([&] {
        ran = true;
        EXPECT_TRUE(alert->isRunning());
        alert->pressButton(0);
    });
    EXPECT_EQ(alert->runModal(), kAlertFirstButtonReturn);
    // An alert without a responder would answer with its first button as well, so this flag is
    // what proves that the posted work ran.
    EXPECT_TRUE(ran);
}

TEST_F(ModalSessionTest, StopModalEndsOnlyTheInnermostSession) {
    auto outer = makeAlert("Outer", {"OK"});
    auto inner = makeAlert("Inner", {"OK"});
    // Starts at 1 so that the 0 passed to the stop below can be told from a value that was never
    // set.
    int innerCode = 1;
    auto script = std::make_shared<ModalScript>();
    script->then([&] {
        // Posted before the inner alert opens, so it runs inside the inner session and ends that
        // one. The outer session stays open for the scripted press.
        RunLoop::main().post([] { Application::shared().stopModalWithCode(0); });
        innerCode = inner->runModal();
    });
    script->pressButton(0);
    ScopedModalResponder responder(script);
    EXPECT_EQ(outer->runModal(), kAlertFirstButtonReturn);
    EXPECT_EQ(innerCode, 0);
}

TEST_F(ModalSessionTest, WithoutResponderAnAlertAnswersItsDefaultButtonAndLogsIt) {
    auto alert = makeAlert("Update available", {"Update", "Later"});
    // The answer goes to the first button, whose code is the 1000 seen in the log line.
    EXPECT_EQ(alert->runModal(), kAlertFirstButtonReturn);
    const auto lines = platformLogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("alert \"Update available\" answered with its default response 1000 (no responder)"),
              std::string::npos)
        << lines.back();
}

TEST_F(ModalSessionTest, ScriptThatRunsOutFailsTheSessionInsteadOfHanging) {
    std::vector<std::string> failures;
    // Collects failures, so that the test can look at them in order.
    ModalSessions::setFailureHandler([&](const std::string& what) { failures.push_back(what); });
    auto script = std::make_shared<ModalScript>();
    script->pressButton(5);  // no such button: a miss
    ScopedModalResponder responder(script);
    auto alert = makeAlert("Stuck", {"OK"});
    EXPECT_EQ(alert->runModal(), kModalResponseAbort);
    // Two failures are due: the press that finds no button with index 5, then the script with no
    // steps left while the alert is still open. The second ends the session with the abort code.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("found nothing to act on"), std::string::npos);
    EXPECT_NE(failures[1].find("ran out"), std::string::npos);
}

TEST_F(ModalSessionTest, ModalWindowTakesTypedTextAndButtonPresses) {
    Window window(makeRect(100, 100, 300, 200));
    window.setTitle("Proxy sign-in");
    auto user = std::make_shared<TextField>(makeRect(10, 100, 200, 22));
    auto password = std::make_shared<SecureTextField>(makeRect(10, 70, 200, 22));
    auto ok = std::make_shared<Button>(makeRect(200, 10, 80, 30), "OK");
    // A plain window has no button codes of its own, so the button's action must end the session
    // and supply the result.
    ok->setAction([](Button&) { Application::shared().stopModalWithCode(kModalResponseOK); });
    window.contentView()->addSubview(user);
    window.contentView()->addSubview(password);
    window.contentView()->addSubview(ok);
    std::string dump;
    auto script = std::make_shared<ModalScript>();
    script->typeText(0, "alice").typeText(1, "s3cret");
    // Taken after typing and before OK, so the password is already in its field when the screen is
    // dumped.
    script->then([&] { dump = dumpScreen(); });
    script->pressButtonTitled("OK");
    ScopedModalResponder responder(script);
    EXPECT_EQ(Application::shared().runModalForWindow(window), kModalResponseOK);
    EXPECT_EQ(user->stringValue(), "alice");
    EXPECT_EQ(password->stringValue(), "s3cret");
    EXPECT_EQ(dump.find("s3cret"), std::string::npos) << "a secure field never shows its text";
    // The script records its steps too, and the typed password must not show up there either.
    for (const auto& line : script->log()) EXPECT_EQ(line.find("s3cret"), std::string::npos);
}

TEST_F(ModalSessionTest, SessionOffTheMainThreadFailsAtOnce) {
    std::vector<std::string> failures, touched;
    ModalSessions::setFailureHandler([&](const std::string& what) { failures.push_back(what); });
    // The alert's objects report the thread too; here that is expected.
    k3platform::setMainThreadCheck(true, [&](const std::string& report) { touched.push_back(report); });
    // Created on the main thread, so the reports collected below come from the worker's use of it.
    auto alert = makeAlert("Elsewhere", {"OK"});
    int code = 0;
    std::thread worker([&] { code = alert->runModal(); });
    // The worker writes the code and both lists without a lock. The join makes it valid to read
    // them here.
    worker.join();
    // Replaces the handler above, which refers to a local list, before that list goes out of
    // scope.
    k3test::installMainThreadCheck();
    EXPECT_EQ(code, kModalResponseAbort);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("off the main thread"), std::string::npos);
    ASSERT_FALSE(touched.empty());
    EXPECT_NE(touched[0].find("window-system object NSAlert"), std::string::npos) << touched[0];
}

// A session left by an exception (the user's action throws) is no longer on
// the stack: nothing later finds the ended session's frame.
TEST_F(ModalSessionTest, ASessionLeftByAnExceptionIsTakenOffTheStack) {
    auto script = std::make_shared<ModalScript>();
    script->then([] { throw std::runtime_error("the action failed"); }, "fail");
    ScopedModalResponder responder(script);
    Alert alert;
    alert.setMessageText("Quit?");
    // The exception leaves the step and passes through runModal to the caller, so the session must
    // be removed while the stack unwinds.
    EXPECT_THROW(alert.runModal(), std::runtime_error);
    EXPECT_EQ(ModalSessions::depth(), 0u);
    EXPECT_EQ(ModalSessions::current(), nullptr);
}
