// The dialog, notification and prompt messages through processMessage: each
// one's reply and what it leaves behind (the web UI's messages, alerts on the
// screen, notifications, records to the business-logic applet).
#include "support/HostHarness.h"
#include "support/XmlTree.h"
#include "platform/Alert.h"
#include "platform/ModalScript.h"
#include "platform/ScreenDump.h"
#include "platform/SystemLog.h"
#include "platform/Testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

using k3host::HostMessage;

namespace {

// Both passwords are unusual strings so that a plain search through the logs can find them.
// TearDown looks for exactly these two, so a case that types or sends a password must use one of
// them, or the log check says nothing about it.
constexpr const char* kProxyPassword = "Pr0xy-S3cret!";
constexpr const char* kPromptPassword = "Typed-Pa55word";

// Runs while the fixture is being constructed, as the initialiser of h, so the option is already
// set when SetUp asks whether the host started.
k3test::HarnessOptions quiet() {
    k3test::HarnessOptions o;
    o.serviceHub = false;
    return o;
}

class DialogHandlers : public ::testing::Test {
public:
    void SetUp() override {
        // Windows and alerts are platform state outside the fixture, so they are reset before the
        // test as well as after it; otherwise something left on screen elsewhere would count in
        // running() or in a screen dump.
        k3platform::resetWindowSystem();
        // A modal session that goes wrong is reported as a non-fatal failure of the running test,
        // so the test body carries on and its later expectations still give their details.
        k3platform::ModalSessions::setFailureHandler(
            [](const std::string& what) { ADD_FAILURE() << "modal session: " << what; });
        // When this fails googletest skips the test body but still calls TearDown, so TearDown has
        // to work with a host that did not start.
        ASSERT_TRUE(h.started()) << h.host().error();
        // Id and version match the receiver that the click test names in its
        // ActionReceiverClientInfo, AppA with 2.0.
        h.host().add(std::make_unique<k3host::StandIn>("Applet", "AppA", "2.0"));
        auto& loc = h.host().localisation();
        // The texts differ from each other, so an expected string in a case also shows which key
        // the handler looked up. A changed text here has to be changed in the expectations too.
        loc.setText("$$$/TSRC/IdxErrorSignedOutTitle", "Signed out");
        loc.setText("$$$/TSRC/IdxErrorContinueText", "Sign in again to continue.");
        loc.setText("$$$/TSRC/flxa/Btn_SignIn", "Sign In");
        loc.setText("$$$/TSRC/IdxErrorVRQTitle", "Verify");
        loc.setText("$$$/TSRC/IdxErrorVRQInvalid", "Verify the address");
        loc.setText("$$$/TSRC/IdxErrorAccountUpdateTitle", "Account changed");
        loc.setText("$$$/TSRC/IdxErrorAccountUpdate", "Your account was updated.");
        loc.setText("$$$/TSRC/IdxErrorContinue", "Continue");
        loc.setText("$$$/TSRC/ProxyDialogTitle", "Proxy");
        loc.setText("$$$/TSRC/ProxyDialogDesc", "Your proxy needs a sign-in.");
        loc.setText("$$$/TSRC/ProxyDialogUsername", "User");
        loc.setText("$$$/TSRC/ProxyDialogPassword", "Pass");
        loc.setText("$$$/TSRC/ProxyDialogRememberCheck", "Remember");
        loc.setText("$$$/TSRC/AuthenticationPrompt/PrimaryButton", "Log In");
        loc.setText("$$$/TSRC/AuthenticationPrompt/SecondaryButton", "Cancel");
        loc.setText("$$$/TSRC/AuthenticationPrompt/Title", "Authentication required");
        // The placeholder stands twice on purpose: the prompt test expects the first {0} to be
        // replaced by the server and the second to stay as it is.
        loc.setText("$$$/TSRC/AuthenticationPrompt/Description", "The server {0} asks for your name {0}.");
        loc.setText("$$$/TSRC/AuthenticationPrompt/Username", "Name:");
        loc.setText("$$$/TSRC/AuthenticationPrompt/Password", "Password:");
    }
    void TearDown() override {
        // No log line of any case carries a password the user typed or sent.
        for (const auto& line : h.host().log().entries()) {
            EXPECT_EQ(line.text.find(kProxyPassword), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find(kPromptPassword), std::string::npos) << line.text;
        }
        // The system log is kept apart from the host's own log, so a password could turn up in one
        // and not in the other; both are searched.
        for (const std::string& line : k3platform::systemLogLines()) {
            EXPECT_EQ(line.find(kProxyPassword), std::string::npos) << "system log: " << line;
            EXPECT_EQ(line.find(kPromptPassword), std::string::npos) << "system log: " << line;
        }
        // The handler is set through a static function and would outlive this fixture, so it is
        // taken out before the next test.
        k3platform::ModalSessions::setFailureHandler(nullptr);
        k3platform::resetWindowSystem();
    }

    // The web UI core's messages of that name, each payload as a one-line tree.
    std::vector<std::string> toUI(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& m : h.standIn("K3Container_UICore").received(name)) out.push_back(XmlTree::describe(m.xmlData));
        return out;
    }
    void preferenceAnswers(const std::string& showOSNotifications) {
        h.standIn("K3Prefs_CoreExt").on("GetValue", [showOSNotifications](const HostMessage& m) -> k3host::Reply {
            if (m.xmlData.find("<key>showOSNotifications</key>") != std::string::npos) return showOSNotifications;
            return std::string();
        });
    }

    k3test::HostHarness h{quiet()};
    // sessionsStarted() is a running total, so a case can tell that no modal session was opened by
    // comparing with the value taken just before its message was sent.
    uint64_t sessionsBefore = 0;
};

// One row of the message table. The sender comes last and has a default, so a row names it just
// when the default will not do. A row may give nullptr as its check when the reply is the whole
// expectation.
struct Case {
    const char* name;
    std::string payload;
    std::string reply;
    std::function<void(DialogHandlers&)> check;
    // The proxy dialog's answer counts only from the web UI.
    const char* sender = "K3Container_BL";
};

// All rows run in table order on the same host, without a new SetUp between them. What a row
// leaves in the host, such as the notification n1, is still there for the rows after it, so a new
// row must not assume an untouched host.
TEST_F(DialogHandlers, EachMessageRepliesAndActsAsExpected) {
    // Mixes good elements with a visibilityState value the handler does not know and an element it
    // does not know. The checks expect the good ones to reach the web UI and the other two to be
    // missing there, which shows that the alert is read and written anew and not passed on as
    // text.
    const std::string alertPayload =
        "<AlertData><visibilityState>bogus</visibilityState><showIcon>true</showIcon><alertText>Offline</alertText>"
        "<onActionMessage>OnRetry</onActionMessage><context>c1</context><okText>Retry</okText>"
        "<unknownElement>dropped</unknownElement></AlertData>";
    const std::vector<Case> cases = {
        {"ShowAlert", alertPayload, "true",
         [](DialogHandlers& t) {
             auto ui = t.toUI("ShowAlert");
             // A fatal check in one of these lambdas returns from the lambda alone. It guards the
             // ui[0] below, and the loop still goes on to the next row.
             ASSERT_EQ(ui.size(), 1u);
             EXPECT_NE(ui[0].find("alertText=Offline"), std::string::npos) << ui[0];
             EXPECT_EQ(ui[0].find("unknownElement"), std::string::npos) << ui[0];
             EXPECT_EQ(ui[0].find("bogus"), std::string::npos) << ui[0];
             EXPECT_TRUE(t.h.logged("Inside: ShowAlert"));
         }},
        {"ShowContinueOfflineBar", alertPayload, "true",
         [](DialogHandlers& t) {
             auto ui = t.toUI("ShowContinueOfflineBar");
             ASSERT_EQ(ui.size(), 1u);
             EXPECT_NE(ui[0].find("okText=Retry"), std::string::npos) << ui[0];
             EXPECT_EQ(ui[0].find("unknownElement"), std::string::npos) << ui[0];
         }},
        {"ShowAlertWithList",
         "<AlertWithList><type>float</type><heading>Heads up</heading><okText>OK</okText></AlertWithList>", "true",
         // The floating kind opens no modal session (the modal kinds: their own test below).
         [](DialogHandlers& t) {
             // Equal totals mean that handling the message started no session; a modal kind would
             // have raised the count and would also have needed a script to end it.
             EXPECT_EQ(k3platform::ModalSessions::sessionsStarted(), t.sessionsBefore);
             EXPECT_TRUE(t.h.logged("Inside: ShowAlertWithList"));
         }},
        {"ShowTrayNotification",
         "<TrayNotificationData><title>Synced</title><message>All done</message><notificationID>n1</notificationID>"
         "<onActionMessage>OnTray</onActionMessage></TrayNotificationData>",
         "true",
         [](DialogHandlers& t) {
             auto showing = t.h.host().trayNotifications().showing();
             ASSERT_EQ(showing.size(), 1u);
             EXPECT_EQ(showing[0].title, "Synced");
             // The payload has no ActionReceiverClientInfo, so the route is filled with the
             // module's own id, version and instance. A later click then comes back to the module.
             EXPECT_EQ(showing[0].routeID, "K3Container_UINative");
             EXPECT_EQ(showing[0].routeVersion, "1.0");
             EXPECT_EQ(showing[0].routeInstanceID, t.h.host().instanceID());
         }},
        {"SendToNotificationCenter", "<note><text>hi</text></note>", "<undefined/>",
         [](DialogHandlers& t) {
             auto got = t.h.standIn("ProcessExe").received("SendToNotificationCenter");
             ASSERT_EQ(got.size(), 1u);
             // The note is forwarded exactly as it was sent, without being parsed and rewritten.
             EXPECT_EQ(got[0].xmlData, "<note><text>hi</text></note>");
             // The forwarded record has neither target nor source, and it is sent synchronously.
             // The lookup through ProcessExe therefore depends on where the record was delivered,
             // not on an id written in it.
             EXPECT_EQ(got[0].targetID, "");
             EXPECT_EQ(got[0].sourceID, "");
             EXPECT_FALSE(got[0].isAsync);
         }},
        {"RemoveFromNotificationCenter", "<note><id>7</id></note>", "<undefined/>",
         [](DialogHandlers& t) {
             auto got = t.h.standIn("ProcessExe").received("RemoveFromNotificationCenter");
             ASSERT_EQ(got.size(), 1u);
             EXPECT_EQ(got[0].xmlData, "<note><id>7</id></note>");
         }},
        {"ShowProxyDialog", "", "true",
         [](DialogHandlers& t) {
             // The message changes its name on the way: ShowProxyDialog comes in and ShowProxy
             // goes out to the web UI.
             auto ui = t.toUI("ShowProxy");
             ASSERT_EQ(ui.size(), 1u);
             // The whole payload is compared, so an added, missing or reordered field fails here.
             // The button text "Sign in" is not the "Sign In" that SetUp registers for Btn_SignIn;
             // the two differ in the case of one letter.
             EXPECT_EQ(ui[0], "xmldata(guid=,data(title=Proxy,subTitle=Your proxy needs a sign-in.,btnText=Sign in,"
                              "userPlaceholder=User,passPlaceholder=Pass,rememberMeText=Remember))");
             // The page is not ready: the window stays hidden.
             EXPECT_TRUE(t.h.logged("ShowContainerWindow - DOM is not Ready, so ignoring the message"));
         }},
        {"ShowIdxErrorDialog",
         "<AlertData><context>SomethingElse</context><cancelText>Later</cancelText>"
         "<onActionMessage>Mine</onActionMessage></AlertData>",
         "true",
         [](DialogHandlers& t) {
             auto ui = t.toUI("ShowIdxErrorDialog");
             ASSERT_EQ(ui.size(), 1u);
             // SomethingElse is not a context with texts of its own, so the signed-out texts are
             // used. The caller's cancelText survives, while its onActionMessage "Mine" is
             // replaced by IDXErrorRetry.
             EXPECT_NE(ui[0].find("alertText=Sign in again to continue."), std::string::npos) << ui[0];
             EXPECT_NE(ui[0].find("onActionMessage=IDXErrorRetry"), std::string::npos) << ui[0];
             EXPECT_NE(ui[0].find("okText=Sign In"), std::string::npos) << ui[0];
             EXPECT_NE(ui[0].find("cancelText=Later"), std::string::npos) << ui[0];
         }},
        {"ShowWaitingSpinner", "", "true",
         [](DialogHandlers& t) {
             // Showing and hiding share one outgoing message, ShowWaitingSpinner, and isVisible
             // carries the difference. The two hide rows below therefore look for the same name
             // with the value false.
             EXPECT_EQ(t.toUI("ShowWaitingSpinner"), std::vector<std::string>{"xmldata(guid=,isVisible=true)"});
         }},
        {"HideWaitingSpinner", "", "true",
         [](DialogHandlers& t) {
             EXPECT_EQ(t.toUI("ShowWaitingSpinner"), std::vector<std::string>{"xmldata(guid=,isVisible=false)"});
         }},
        {"HideWaitingSpinner2", "", "true",
         [](DialogHandlers& t) {
             EXPECT_EQ(t.toUI("ShowWaitingSpinner"), std::vector<std::string>{"xmldata(guid=,isVisible=false)"});
         }},
        {"ShouldEnableUR", "", "true", nullptr},
        {"ErrorDialogAcceptClick", "<ignored/>", "Success",
         [](DialogHandlers& t) {
             auto got = t.h.standIn("K3Container_BL").received("ErrorDialogAcceptClick");
             ASSERT_EQ(got.size(), 1u);
             // The payload of the click is dropped: <ignored/> goes in and an empty text comes
             // out.
             EXPECT_EQ(got[0].xmlData, "");
             EXPECT_FALSE(got[0].isAsync);
         }},
        {"ErrorDialogCancelClick", "", "Success",
         [](DialogHandlers& t) { EXPECT_EQ(t.h.standIn("K3Container_BL").count("ErrorDialogCancelClick"), 1u); }},
        {"ProxyDialogSubmitClick",
         std::string("<data><username>proxyuser</username><password>") + kProxyPassword +
             "</password><remember>True</remember></data>",
         "Success",
         [](DialogHandlers& t) {
             // Without a name, sent() returns every record in the trace. The count of two holds
             // because the loop clears the trace before each row.
             auto sent = t.h.sent();
             ASSERT_EQ(sent.size(), 2u);
             EXPECT_EQ(sent[0].message, "ProxyDataBroadcast");
             EXPECT_TRUE(sent[0].isAsync);
             // This record carries the password in clear text, so it must be marked as not to be
             // logged; the search in TearDown covers the same rule from the other side.
             EXPECT_FALSE(sent[0].enableLog);
             // The payload says True for remember, and the broadcast still says false for saving
             // the credentials.
             EXPECT_EQ(XmlTree::describe(sent[0].xmlData),
                       std::string("proxy-preferences(proxy-user=proxyuser,proxy-password=") + kProxyPassword +
                           ",fSaveProxyCredentials=false)");
             // The order counts: the asynchronous broadcast with the proxy data goes first, and
             // the synchronous one about the scrim, addressed to K3Container_BL, follows.
             EXPECT_EQ(sent[1].message, "ProxyScrimHiddenBroadcast");
             EXPECT_FALSE(sent[1].isAsync);
             EXPECT_EQ(sent[1].targetID, "K3Container_BL");
         },
         "K3Container_UICore"},
        {"IsModalAlertVisible", "", "false", nullptr},
        {"RemoveAuthenticationPrompt", "", "<undefined/>",
         [](DialogHandlers& t) { EXPECT_TRUE(t.h.logged("Removing Authentication Prompt .....")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing has to come before the send. Otherwise a log line or record from an earlier row
        // could satisfy a check, or push a count above the expected one.
        h.host().clearTrace();
        sessionsBefore = k3platform::ModalSessions::sessionsStarted();
        for (const char* id : {"K3Container_UICore", "K3Container_BL", "ProcessExe"}) h.standIn(id).clearReceived();
        // The reply is the return value of the send and is compared at once. The pump after it
        // lets queued messages arrive, so that the check sees the final state.
        EXPECT_EQ(h.send(c.name, c.payload, c.sender), c.reply);
        h.pump();
        // Calling an empty std::function throws, so rows without a check are skipped here.
        if (c.check) c.check(*this);
    }
}

// ActiveContainer stores which container is up, and the two queries read that state. One host
// serves all rows, so each row also shows that the new value replaces the one before; the last row
// goes from fsContainer to none and must release the reminder.
TEST_F(DialogHandlers, AModalOrFullScreenContainerHoldsBackTheUpdateReminder) {
    struct Row {
        const char* active;
        const char* modalVisible;
        const char* enableUR;
    };
    // The middle row keeps the two answers apart: a full-screen container is not a modal alert, so
    // IsModalAlertVisible says false, yet ShouldEnableUR says false as well.
    const Row rows[] = {{"modal", "true", "false"}, {"fsContainer", "false", "false"}, {"none", "false", "true"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.active);
        ASSERT_EQ(h.send("ActiveContainer", std::string("<data><activeContainer>") + row.active +
                                                "</activeContainer></data>"),
                  "true");
        EXPECT_EQ(h.send("IsModalAlertVisible"), row.modalVisible);
        EXPECT_EQ(h.send("ShouldEnableUR"), row.enableUR);
    }
}

TEST_F(DialogHandlers, ATrayNotificationClickReachesItsRouteAndTheModuleWhenItNamedNone) {
    // Notification a names its receiver, AppA with version 2.0, so its click must end there.
    EXPECT_EQ(h.send("ShowTrayNotification",
                     "<TrayNotificationData><notificationID>a</notificationID><onActionMessage>OnOpen</onActionMessage>"
                     "<ActionReceiverClientInfo><id>AppA</id><version>2.0</version></ActionReceiverClientInfo>"
                     "</TrayNotificationData>"),
              "true");
    // Notification b names no receiver. Its action is a message the module itself handles, which
    // makes the returning click visible as a delivery.
    EXPECT_EQ(h.send("ShowTrayNotification",
                     "<TrayNotificationData><notificationID>b</notificationID>"
                     "<onActionMessage>IsModalAlertVisible</onActionMessage></TrayNotificationData>"),
              "true");
    h.pump();
    auto records = h.sent("ShowTrayNotification");
    // Each request produced one asynchronous record to TrayNotificationManager_CoreExt. The size
    // is a fatal check because records[0] is read right after it.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].targetID, "TrayNotificationManager_CoreExt");
    EXPECT_EQ(records[0].sourceID, "K3Container_UINative");
    EXPECT_TRUE(records[0].isAsync);
    EXPECT_FALSE(records[0].mainThread);

    auto clickA = h.host().trayNotifications().click("a");
    // click gives an optional; an empty one would mean that no answer came from that notification,
    // and the pump below would have nothing to deliver.
    ASSERT_TRUE(clickA.has_value());
    h.pump();
    ASSERT_EQ(h.standIn("AppA").count("OnOpen"), 1u);
    // Without a route of its own the click comes back to the module, which answers it.
    auto clickB = h.host().trayNotifications().click("b");
    ASSERT_TRUE(clickB.has_value());
    h.pump();
    // The test does not send IsModalAlertVisible itself, so the one delivery has to come from the
    // click on b.
    EXPECT_EQ(h.delivered("IsModalAlertVisible").size(), 1u);
}

TEST_F(DialogHandlers, TheTrayNotificationFollowsTheUsersChoiceWrittenExactly) {
    // Just the exact text "true" lets a notification through: "false", a differently written
    // "TRUE" and an empty answer all suppress it. The reply is "true" in each case, so it tells
    // that the request was read, not that something is showing.
    for (const char* answer : {"false", "TRUE", ""}) {
        SCOPED_TRACE(answer);
        preferenceAnswers(answer);
        EXPECT_EQ(h.send("ShowTrayNotification", "<TrayNotificationData><title>t</title></TrayNotificationData>"),
                  "true");
        h.pump();
        EXPECT_TRUE(h.host().trayNotifications().showing().empty());
    }
    preferenceAnswers("true");
    // Text that does not parse gives no notification, whatever the choice; a record does.
    EXPECT_EQ(h.send("ShowTrayNotification", "not xml"), "false");
    h.pump();
    EXPECT_TRUE(h.host().trayNotifications().showing().empty());
    EXPECT_EQ(h.send("ShowTrayNotification", "<TrayNotificationData><title>t</title></TrayNotificationData>"),
              "true");
    h.pump();
    // Nothing was showing after the earlier attempts, so the one entry is the notification just
    // sent.
    EXPECT_EQ(h.host().trayNotifications().showing().size(), 1u);
    auto asked = h.standIn("K3Prefs_CoreExt").received("GetValue");
    ASSERT_FALSE(asked.empty());
    // The request asks for "true" as the default of the preference, and it has no <global>
    // element.
    EXPECT_NE(asked.back().xmlData.find("<default>true</default>"), std::string::npos) << asked.back().xmlData;
    EXPECT_EQ(asked.back().xmlData.find("<global>"), std::string::npos) << asked.back().xmlData;
}

TEST_F(DialogHandlers, TheIdentityErrorDialogTakesItsTextsFromTheContext) {
    struct Row {
        const char* context;
        const char* title;
        const char* text;
        const char* ok;
    };
    // Contexts are compared with regard to case: the lower-case last row matches no entry and gets
    // the signed-out texts, although the row above it has the same letters.
    const Row rows[] = {
        {"IdxErrorAccessDenied", "Signed out", "Sign in again to continue.", "Sign In"},
        // Nobody signed in: the text, one blank, the empty e-mail.
        {"IdxErrorVRQInvalid", "Verify", "Verify the address ", "Sign In"},
        {"IdxErrorAccountUpdate", "Account changed", "Your account was updated.", "Continue"},
        {"idxerroraccountupdate", "Signed out", "Sign in again to continue.", "Sign In"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.context);
        h.standIn("K3Container_UICore").clearReceived();
        EXPECT_EQ(h.send("ShowIdxErrorDialog", std::string("<AlertData><context>") + row.context +
                                                   "</context><onActionMessage>X</onActionMessage></AlertData>"),
                  "true");
        // No pump is needed before this read, as the web UI has the message by the time the send
        // returns.
        auto got = h.standIn("K3Container_UICore").received("ShowIdxErrorDialog");
        ASSERT_EQ(got.size(), 1u);
        // The title is set, but the record does not write it.
        EXPECT_NE(got[0].xmlData.find(std::string("<alertText>") + row.text + "</alertText>"), std::string::npos)
            << got[0].xmlData;
        EXPECT_NE(got[0].xmlData.find(std::string("<okText>") + row.ok + "</okText>"), std::string::npos);
        EXPECT_NE(got[0].xmlData.find("<onActionMessage>IDXErrorRetry</onActionMessage>"), std::string::npos);
    }
}

// The send returns when the modal session is over, so the screen has to be looked at from a script
// step that runs during the session. A check after the send would find the alert gone.
TEST_F(DialogHandlers, AModalListAlertIsOnScreenWhileItsMessageIsHandled) {
    for (const char* type : {"modal", "modal_noTitle", "modal_noTitle_float"}) {
        SCOPED_TRACE(type);
        std::string screen;
        auto script = std::make_shared<k3platform::ModalScript>();
        script->then([&] { screen = k3platform::dumpScreen(); }, "look");
        // Without a step that ends the session the send would not come back, so the press follows
        // the look.
        script->pressButton(0);
        // The responder lives for one turn of the loop; the next kind gets its own script and
        // starts with nothing left over.
        k3platform::ScopedModalResponder responder(script);
        EXPECT_EQ(h.send("ShowAlertWithList", std::string("<AlertWithList><type>") + type +
                                                  "</type><heading>Disk full</heading><okText>OK</okText>"
                                                  "</AlertWithList>"),
                  "true");
        // Zero steps left proves that the session really ran and used both of them, so an empty
        // screen text cannot come from a look that did not happen.
        EXPECT_EQ(script->remaining(), 0u);
        EXPECT_NE(screen.find("Disk full"), std::string::npos) << screen;
    }
}

// The look step copies everything it needs out of the running alert, because the alert no longer
// exists for the comparisons after the send. The two typing steps and the press then complete the
// prompt.
TEST_F(DialogHandlers, ThePromptAnswersWhatWasTypedAndNeverLogsIt) {
    std::string screen;
    std::vector<std::string> buttons;
    std::string message, informative;
    auto script = std::make_shared<k3platform::ModalScript>();
    script->then([&] {
        screen = k3platform::dumpScreen();
        // Fatal checks inside this step leave the lambda alone. The remaining steps can still type
        // and press, so a failed look does not leave the prompt open.
        auto running = k3platform::Alert::running();
        ASSERT_EQ(running.size(), 1u);
        for (const auto& b : running[0]->buttons()) buttons.push_back(b->title());
        message = running[0]->messageText();
        informative = running[0]->informativeText();
        const auto& accessory = running[0]->accessoryView();
        ASSERT_TRUE(accessory);
        EXPECT_EQ(accessory->frame().size.width, 350);
        EXPECT_EQ(accessory->frame().size.height, 105);
        ASSERT_EQ(accessory->subviews().size(), 4u);
        // The second subview is the password field and has to be the secure kind. The same index
        // order applies to typing below: field 0 is the name, field 1 the password.
        EXPECT_EQ(accessory->subviews()[1]->className(), "NSSecureTextField");
    }, "look");
    // The blanks at both ends are deliberate: the reply must carry the name as typed, not trimmed.
    script->typeText(0, " user name ");
    script->typeText(1, kPromptPassword);
    script->pressButton(0);
    k3platform::ScopedModalResponder responder(script);

    const std::string reply = h.send("ShowAuthenticationPrompt",
                                     "<message><url>https://files.example.com:8443/dav/x</url></message>");
    EXPECT_EQ(script->remaining(), 0u);
    EXPECT_EQ(XmlTree::describe(reply),
              std::string("data(status=success,username= user name ,password=") + kPromptPassword + ")");
    EXPECT_EQ(buttons, (std::vector<std::string>{"Log In", "Cancel"}));
    EXPECT_EQ(message, "Authentication required");
    // From the url just the host and the port are shown; scheme and path are left out.
    EXPECT_EQ(informative, "The server files.example.com:8443 asks for your name {0}.");
    EXPECT_NE(screen.find("Name:"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kPromptPassword), std::string::npos);
    EXPECT_TRUE(h.logged("User clicked OK on native authentication dialog box"));
    EXPECT_TRUE(k3platform::Alert::running().empty());
}

TEST_F(DialogHandlers, TheSecondButtonAndAnEmptyOkBothAnswer) {
    {
        auto script = std::make_shared<k3platform::ModalScript>();
        // Typing a password before the second button shows that cancelling discards it: the reply
        // holds failed and two empty fields.
        script->typeText(1, kPromptPassword);
        script->pressButton(1);
        k3platform::ScopedModalResponder responder(script);
        EXPECT_EQ(XmlTree::describe(h.send("ShowAuthenticationPrompt", "<message><url>h.example</url></message>")),
                  "data(status=failed,username=,password=)");
        EXPECT_TRUE(h.logged("Cancel button clicked on Authentication dialog, skipping credentails"));
    }
    {
        auto script = std::make_shared<k3platform::ModalScript>();
        // OK with nothing typed still counts as success, with an empty name and password. The
        // message has no url either, and the prompt opens all the same.
        script->pressButton(0);
        k3platform::ScopedModalResponder responder(script);
        EXPECT_EQ(XmlTree::describe(h.send("ShowAuthenticationPrompt", "<message/>")),
                  "data(status=success,username=,password=)");
    }
}

// The inner prompt is opened from within a step of the outer one, so two sends are on the stack at
// once. The sequence is: outer opens, inner opens, first removal ends the inner, its send returns,
// second removal ends the outer.
TEST_F(DialogHandlers, RemovingAPromptEndsTheNewestOpenOneAndLeavesTheOuterOneUp) {
    std::string innerReply;
    size_t promptsDuringInner = 0;
    size_t promptsAfterRemove = 0;
    std::string outerReplyAfterSecondRemove;
    auto script = std::make_shared<k3platform::ModalScript>();
    script->then([&] {
        // A second prompt while the first is up; a removal ends the inner one.
        auto inner = std::make_shared<k3platform::ModalScript>();
        // The inner script has no button press; the removal alone has to end the inner session, or
        // its send would not return.
        inner->then([&] {
            promptsDuringInner = k3platform::Alert::running().size();
            EXPECT_EQ(h.send("RemoveAuthenticationPrompt"), "<undefined/>");
        }, "remove inner");
        // Takes over for the inner session and goes out of scope at the end of the step, after
        // which the outer script goes on with its next step.
        k3platform::ScopedModalResponder innerResponder(inner);
        innerReply = h.send("ShowAuthenticationPrompt", "<message><url>inner.example.com</url></message>");
    }, "open inner");
    script->then([&] {
        promptsAfterRemove = k3platform::Alert::running().size();
        // The outer prompt is still reachable.
        EXPECT_EQ(h.send("RemoveAuthenticationPrompt"), "<undefined/>");
    }, "remove outer");
    k3platform::ScopedModalResponder responder(script);

    const std::string outerReply = h.send("ShowAuthenticationPrompt", "<message><url>outer.example.com</url></message>");
    EXPECT_EQ(promptsDuringInner, 2u);
    // A removed prompt answers just as a cancelled one does, failed with empty fields, so the
    // waiting caller gets a complete reply.
    EXPECT_EQ(XmlTree::describe(innerReply), "data(status=failed,username=,password=)");
    // The first removal took one prompt from the list of two and left the outer one running.
    EXPECT_EQ(promptsAfterRemove, 1u);
    EXPECT_EQ(XmlTree::describe(outerReply), "data(status=failed,username=,password=)");
    EXPECT_TRUE(k3platform::Alert::running().empty());
    // With none open, a removal only logs.
    EXPECT_EQ(h.send("RemoveAuthenticationPrompt"), "<undefined/>");
}

// A prompt whose handler ends in an exception (here the user's action throws,
// as an allocation that fails would) must not stay listed as open: a removal
// afterwards would reach the freed alert (AddressSanitizer reports it).
TEST_F(DialogHandlers, APromptEndedByAnExceptionIsNoLongerListedAsOpen) {
    {
        auto script = std::make_shared<k3platform::ModalScript>();
        // Thrown inside the modal session, below the handler on the stack. The send has to turn it
        // into the <error/> reply rather than let it out to the caller.
        script->then([] { throw std::bad_alloc(); }, "fail");
        k3platform::ScopedModalResponder responder(script);
        EXPECT_EQ(h.send("ShowAuthenticationPrompt", "<message><url>h.example</url></message>"), "<error/>");
    }
    EXPECT_TRUE(k3platform::Alert::running().empty());
    EXPECT_EQ(h.send("RemoveAuthenticationPrompt"), "<undefined/>");

    // A prompt opened after the failure must work as usual, which shows that the exception left no
    // state behind that blocks the next one.
    auto script = std::make_shared<k3platform::ModalScript>();
    script->pressButton(0);
    k3platform::ScopedModalResponder responder(script);
    EXPECT_EQ(XmlTree::describe(h.send("ShowAuthenticationPrompt", "<message/>")),
              "data(status=success,username=,password=)");
}

} // namespace
