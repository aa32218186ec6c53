// The alert queue's rules with the module's own code in this process: each
// modal display answers for its own alert, hiding stops only the queue's own
// sessions, and the native alert is composed from the record.
#include "support/ModuleInProcess.h"
#include "dialogs/ErrorListDialogManager.h"
#include "dialogs/K3UnifiedAlertController.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/ModalScript.h"
#include "platform/Testing.h"
#include "platform/Window.h"
#include "window/UIContainerMainWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Heading and context derive from onAction, so OnA gives the context OnA-ctx and an answer can be
// told apart from that of another alert. sendViaMainThread and type keep the record's defaults
// unless a test sets them.
AlertWithListData alert(const std::string& onAction, const std::string& applet, const std::string& ok = "OK",
                        const std::string& cancel = "Cancel") {
    AlertWithListData a;
    a.heading = "Heading " + onAction;
    a.okText = ok;
    a.cancelText = cancel;
    a.onActionMessage = onAction;
    a.context = onAction + "-ctx";
    a.client = {applet, "1.0", ""};
    return a;
}

// Fixture that runs the module in this process. The window system is reset and the failure handler
// set before the module starts, and the module goes down before either is undone, so a modal
// session that fails during start or shutdown is still reported.
struct AlertQueue : k3test::ModuleInProcess {
    void SetUp() override {
        k3platform::resetWindowSystem();
        k3platform::ModalSessions::setFailureHandler(
            [](const std::string& what) { ADD_FAILURE() << "modal session: " << what; });
        k3test::ModuleInProcess::SetUp();
    }
    void TearDown() override {
        k3test::ModuleInProcess::TearDown();
        k3platform::ModalSessions::setFailureHandler(nullptr);
        k3platform::resetWindowSystem();
    }
    ErrorListDialogManager& queue() { return *ApplicationContext::GetInstance()->getErrorListDialogManager(); }
    UIContainerMainWindow& mainWindow() { return *ApplicationContext::GetInstance()->getMainWindow(); }
    // Counts by receiver whatever the message is called, so an answer under an unexpected name
    // shows up too.
    size_t sentTo(const std::string& applet) {
        size_t n = 0;
        for (const auto& m : h->sent())
            if (m.targetID == applet) ++n;
        return n;
    }
};

TEST_F(AlertQueue, TheFirstButtonAnswersWithTheBareNameAndTheAlertsOwnFlags) {
    auto script = std::make_shared<k3platform::ModalScript>();
    script->pressButton(0);
    k3platform::ScopedModalResponder responder(script);
    AlertWithListData a = alert("OnUpdateConfirmation", "K3Container_BL");
    a.context = "X";
    a.sendViaMainThread = true;
    queue().showAlertModalDialog(a);
    const auto answer = only("OnUpdateConfirmation");
    EXPECT_EQ(answer.xmlData, "X");
    EXPECT_TRUE(answer.isAsync);
    EXPECT_TRUE(answer.mainThread);
    EXPECT_EQ(h->sent("showNextScrim").size(), 1u);
    EXPECT_EQ(queue().pendingModalAlertCount(), 0u);
    // After the answer the route's action name is emptied, but its context stays as it was.
    EXPECT_EQ(queue().modalRoute().onActionMessage, "");
    EXPECT_EQ(queue().modalRoute().context, "X");
}

// Hiding is not an answer: neither the applet's message nor showNextScrim goes out, yet the alert
// must leave the pending count.
TEST_F(AlertQueue, HidingEndsTheQueuedAlertWithoutAnswerAndDropsIt) {
    auto script = std::make_shared<k3platform::ModalScript>();
    script->then([&] { queue().hideModalAlert(); }, "hide");
    k3platform::ScopedModalResponder responder(script);
    AlertWithListData a = alert("OnA", "AppA");
    queue().showAlertModalDialog(a);
    EXPECT_EQ(sentTo("AppA"), 0u);
    EXPECT_EQ(h->sent("showNextScrim").size(), 0u);
    EXPECT_EQ(queue().pendingModalAlertCount(), 0u);

    // A later alert that the main window shows on its own answers nobody.
    script->pressButton(0);
    // The script got a new step after its first had run; the responder is still in scope and plays
    // it for this second alert.
    AlertWithListData own = alert("OnOwn", "AppOwn");
    mainWindow().showModalAlert(own);
    EXPECT_EQ(sentTo("AppA") + sentTo("AppOwn"), 0u);
    EXPECT_EQ(h->sent("showNextScrim").size(), 0u);
}

TEST_F(AlertQueue, HidingAListAlertClosesItsWindowWithoutAnswer) {
    bool shown = false;
    auto script = std::make_shared<k3platform::ModalScript>();
    script->then([&] {
        k3platform::Window* modal = k3platform::Application::shared().modalWindow();
        // The null test comes first, since modalWindow() gives nullptr when no session runs.
        shown = modal && modal->isVisible() && modal->className() == "K3UnifiedErrorListWindow";
        queue().hideModalAlert();
    }, "hide");
    k3platform::ScopedModalResponder responder(script);
    AlertWithListData a = alert("OnList", "AppA");
    // The link text is what selects the list window instead of the native alert.
    a.linkText = "More";
    a.type = AlertWithListData::AlertType::ModalNoTitle;
    queue().showAlertModalDialog(a);
    EXPECT_TRUE(shown);
    EXPECT_EQ(k3platform::Application::shared().modalWindow(), nullptr);
    // The window list is checked as well, because a window can stay on screen after its modal
    // session has ended.
    for (k3platform::Window* w : k3platform::Window::orderedWindows()) EXPECT_NE(w->className(), "K3UnifiedErrorListWindow");
    EXPECT_EQ(sentTo("AppA"), 0u);
    EXPECT_EQ(queue().pendingModalAlertCount(), 0u);
}

TEST_F(AlertQueue, HidingLeavesASessionTheQueueDidNotOpen) {
    k3platform::Window other(k3platform::makeRect(0, 0, 200, 100));
    other.setTitle("Chooser");
    auto script = std::make_shared<k3platform::ModalScript>();
    // hideModalAlert runs here inside a session that runModalForWindow below started directly.
    // Were that session ended by it, the call would not return the 7 of the next step, and that
    // step would still be waiting.
    script->then([&] { queue().hideModalAlert(); }, "hide");
    script->stop(7);
    k3platform::ScopedModalResponder responder(script);
    EXPECT_EQ(k3platform::Application::shared().runModalForWindow(other), 7);
    EXPECT_EQ(script->remaining(), 0u);
}

TEST_F(AlertQueue, AnAlertShownOutsideTheQueueNeverAnswersAQueuedOne) {
    // The queued confirmation is up; the main window shows an alert of its own
    // inside it, and the user presses OK there, then Cancel on the confirmation.
    auto script = std::make_shared<k3platform::ModalScript>();
    script->then([&] {
        AlertWithListData own = alert("OnOwn", "AppOwn");
        mainWindow().showModalAlert(own);
    }, "own alert");
    // The presses follow the nesting: 0 is OK on the main window's alert, which is innermost, and
    // 1 is Cancel on the confirmation once that alert is gone.
    script->pressButton(0);
    script->pressButton(1);
    k3platform::ScopedModalResponder responder(script);
    AlertWithListData confirmation = alert("SignOut", "AppA");
    queue().showAlertModalDialog(confirmation);
    EXPECT_EQ(script->remaining(), 0u);
    // A SignOut here would mean that the OK of the inner alert had been taken for the
    // confirmation's.
    EXPECT_EQ(h->sent("SignOut").size(), 0u);
    EXPECT_EQ(sentTo("AppOwn"), 0u);
    EXPECT_EQ(only("SignOutCancel").targetID, "AppA");
    EXPECT_EQ(h->sent("showNextScrim").size(), 1u);
}

TEST_F(AlertQueue, ClicksOutsideAnyAlertSendNothingAndFloatClicksGoToTheFloatRoute) {
    // No modal alert is up, so the modal triggers have nothing to answer for and must stay silent.
    queue().triggerModalClick("Link", nullptr);
    std::string empty;
    queue().triggerModalAcceptClick(empty);
    // The three counts are summed, so a single message under one of these names, the empty one
    // included, is enough to fail.
    EXPECT_EQ(h->sent("Link").size() + h->sent("").size() + h->sent("showNextScrim").size(), 0u);

    // Before any floating alert: an empty receiver, as the route says.
    queue().triggerFloatClick("OnRow", "r0");
    EXPECT_EQ(only("OnRow").targetID, "");
    AlertWithListData f = alert("OnFloat", "AppF");
    f.type = AlertWithListData::AlertType::Float;
    // Showing the floating alert sets the route that later float clicks follow: the next click
    // goes to AppF, while the one before went out with an empty receiver.
    queue().showAlertFloatDialog(f);
    queue().triggerFloatClick("OnRow2", "r2");
    const auto click = only("OnRow2");
    EXPECT_EQ(click.targetID, "AppF");
    EXPECT_EQ(click.xmlData, "r2");
    EXPECT_TRUE(click.isAsync);
    // The alert left sendViaMainThread at its default of false, and the click is asynchronous
    // without being bound to the main thread.
    EXPECT_FALSE(click.mainThread);
    EXPECT_EQ(h->sent("showNextScrim").size(), 0u);
}

TEST_F(AlertQueue, StoppingAQueuedAlertAnswersItOnceAsTheUserWould) {
    auto script = std::make_shared<k3platform::ModalScript>();
    script->then([&] {
        // A name that is not up gives false and leaves the alert running, so the next call can
        // still find it. Stopping with 1000 sends the bare name, the same answer as the first
        // button.
        EXPECT_FALSE(queue().stopModalAlert("NoSuchAlert", 1000));
        EXPECT_TRUE(queue().stopModalAlert("OnUIQuitConfirmation", 1000));
    }, "stop");
    k3platform::ScopedModalResponder responder(script);
    AlertWithListData quit = alert("OnUIQuitConfirmation", "K3Container_UINative");
    queue().showAlertModalDialog(quit);
    EXPECT_EQ(h->sent("OnUIQuitConfirmation").size(), 1u);
    EXPECT_EQ(h->sent("OnUIQuitConfirmationCancel").size(), 0u);
    // The alert is gone by now, so the same name no longer matches.
    EXPECT_FALSE(queue().stopModalAlert("OnUIQuitConfirmation", 1000));
}

TEST_F(AlertQueue, TheNativeAlertIsComposedFromTheRecord) {
    // The record's values come first, then what the native alert must show. There is 1 button
    // without a cancel text and 2 with one; of the icons tried here, App gives the warning style
    // and the others the critical one.
    struct Case {
        std::string heading, subHeading, cancel;
        std::vector<std::string> rows;
        AlertWithListData::AlertWithListIconType icon;
        std::string message, informative;
        size_t buttons;
        k3platform::AlertStyle style;
    };
    using Icon = AlertWithListData::AlertWithListIconType;
    using Style = k3platform::AlertStyle;
    // An empty heading becomes a single space. The sub-heading and the row headings are joined by
    // line breaks: S with r1 and r2 gives three lines, while an empty sub-heading with r1 keeps
    // its break, so the text starts with an empty line.
    const Case cases[] = {
        {"", "", "", {}, Icon::AppsError, " ", "", 1, Style::Critical},
        {"H", "S", "No", {"r1", "r2"}, Icon::App, "H", "S\nr1\nr2", 2, Style::Warning},
        {"H", "", "No", {"r1"}, Icon::FontsError, "H", "\nr1", 2, Style::Critical},
        {"H", "S", "", {}, Icon::FilesError, "H", "S", 1, Style::Critical},
        {"H", "S", "", {}, Icon::Confirmation, "H", "S", 1, Style::Critical},
    };
    for (const Case& c : cases) {
        AlertWithListData a;
        a.heading = c.heading;
        a.subHeading = c.subHeading;
        // Even with an empty okText the alert has its first button, which is why no case expects a
        // count of 0.
        a.okText = "";
        a.cancelText = c.cancel;
        a.iconType = c.icon;
        for (const auto& r : c.rows) a.messages.push_back({r, "", "", "", "", {}});
        k3platform::Alert* seen = nullptr;
        std::string message, informative;
        size_t buttons = 0;
        Style style{};
        bool flag = false;
        auto script = std::make_shared<k3platform::ModalScript>();
        script->then([&] {
            // back() is the alert just opened. Its parts are copied while it runs, because it may
            // be gone once showModelAlert returns.
            seen = k3platform::Alert::running().back();
            message = seen->messageText();
            informative = seen->informativeText();
            buttons = seen->buttons().size();
            style = seen->alertStyle();
            flag = K3UnifiedAlertController::showingModelAlert();
        }, "look");
        // stop ends the session with the code 0, and showModelAlert hands that code back to its
        // caller.
        script->stop(0);
        k3platform::ScopedModalResponder responder(script);
        EXPECT_EQ(K3UnifiedAlertController::showModelAlert(&a), 0);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(informative, c.informative);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(style, c.style) << c.heading;
        EXPECT_TRUE(flag);
        EXPECT_FALSE(K3UnifiedAlertController::showingModelAlert());
    }
}

TEST_F(AlertQueue, TheDockBadgeIsClearedWhateverTheLabelWhenNotShown) {
    auto& tile = k3platform::Application::shared().dockTile();
    EXPECT_TRUE(K3UnifiedAlertController::showDockBadge(true, "5"));
    EXPECT_EQ(tile.badgeLabel(), "5");
    // With the first argument false the label 7 must be ignored and the badge emptied. The display
    // count ends at 2 because the clearing call redraws the tile just as the setting one does.
    EXPECT_TRUE(K3UnifiedAlertController::showDockBadge(false, "7"));
    EXPECT_EQ(tile.badgeLabel(), "");
    EXPECT_EQ(tile.displayCount(), 2);
}

} // namespace
