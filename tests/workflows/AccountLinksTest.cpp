// Account links and the sign-out confirmation: the addresses the workspace
// opened or the business-logic applet was asked to open, and the alert's two answers.
#include "PreferencesFixture.h"

#include "platform/Alert.h"
#include "platform/Workspace.h"
#include "preferences/PreferenceManager.h"

#include <fstream>
#include <optional>

using k3test::PreferencesTest;

namespace {

// Adds a scripted user for alerts and a record of opened addresses to the preferences fixture, and
// gives the links known texts. The script is shared with the responder, so a test can queue
// presses before an alert opens and afterwards ask how many are left.
struct AccountLinksTest : PreferencesTest {
    std::shared_ptr<k3platform::ModalScript> script = std::make_shared<k3platform::ModalScript>();
    // Optional, so that it can be installed after the base fixture has started and removed before
    // that fixture shuts down.
    std::optional<k3platform::ScopedModalResponder> responder;

    void SetUp() override {
        PreferencesTest::SetUp();
        // The opened addresses are kept in static state, so they are cleared on both sides of a
        // test to keep one test's links out of the next.
        k3platform::Workspace::reset();
        responder.emplace(script);
        text("$$$/TSRC/ManageAccountURL", "https://account.example/manage");
        text("$$$/TSRC/ProfilePicURL", "https://account.example/picture");
        text("$$$/TSRC/SelfUpdateDeprecatedLearnMoreURL", "https://help.example/deprecated");
        text("$$$/TSRC/TSR_GoURL_Help_default", "https://help.example/prefs");
        // This address already has a query; the test expects it to arrive unchanged, whereas the
        // help address gets a tracking query added.
        text("$$$/TSRC/TSR_GoURL_Release_Notes", "https://help.example/notes?v=5");
        text("$$$/TSRC/SignOut1", "Sign out?");
        text("$$$/TSRC/SignOut3", "You will be signed out.");
        text("$$$/TSRC/flxa/Btn_SignOut", "Sign Out");
        text("$$$/TSRC/Cancel", "Cancel");
    }
    void TearDown() override {
        responder.reset();
        k3platform::Workspace::reset();
        PreferencesTest::TearDown();
    }
    // Replaces the whole local configuration file, so one call must carry all the properties a
    // test needs. The stream is a temporary and closes at the end of the statement, so the file is
    // complete before the next event is sent.
    void configure(const std::string& properties) {
        std::ofstream(h->host().preferences().localConfigFile())
            << "<K3Config><config><namespace name=\"tsrc.container\">" << properties
            << "</namespace></config></K3Config>";
    }
    // The payload of the message is the bare address, and the order of receipt is kept, so tests
    // can compare it with the order of the clicks.
    std::vector<std::string> jumpURLs() {
        std::vector<std::string> out;
        for (const auto& m : receivedByBL("LaunchIDXJumpURL")) out.push_back(m.xmlData);
        return out;
    }
    PreferenceManager* prefs() { return context()->getPrefsManager(); }
};

TEST_F(AccountLinksTest, EachLinkGoesWhereItsSourceSays) {
    // Messages to the business-logic applet carry this instance id, which is checked below on the
    // first jump.
    context()->setContainerBLInstanceID("BL-1");
    using V = std::vector<std::string>;
    prefEvent("manageAccountClicked");
    prefEvent("versionStringClicked");
    prefEvent("selfUpdateDeprecatedLearnMoreClicked");
    // The same link reached from the banner instead of the preferences view. It therefore appears
    // twice in the list below and is counted twice in the analytics.
    EXPECT_EQ(h->send("HandleMessagesFromSelfUpdateDeprecatedBanner",
                      "<event><UserAction>selfUpdateDeprecatedLearnMoreClicked</UserAction></event>",
                      "K3Container_UICore"),
              "true");
    prefEvent("profilePicClicked");
    EXPECT_EQ(jumpURLs(), (V{"https://account.example/manage", "https://help.example/notes?v=5",
                             "https://help.example/deprecated", "https://help.example/deprecated",
                             "https://account.example/picture"}));
    EXPECT_EQ(receivedByBL("LaunchIDXJumpURL").front().targetInstanceID, "BL-1");
    // The jump is synchronous, which is why the list could be read above without pumping first.
    EXPECT_FALSE(receivedByBL("LaunchIDXJumpURL").front().isAsync);
    EXPECT_TRUE(k3platform::Workspace::openedURLs().empty());

    // The help link opens in the browser with the tracking query.
    EXPECT_EQ(h->send("OpenHelpLink", "", "K3Container_UICore"), "true");
    // Unlike the links above, this one does not pass through the business-logic applet.
    EXPECT_EQ(k3platform::Workspace::openedURLs(), (V{"https://help.example/prefs?mv=product&mv2=tsrc"}));

    // The analytics counts are read after pumping, once queued messages have been worked off.
    h->pump();
    EXPECT_EQ(analytics("TSRC_PREFERENCES_PANEL"), 1u);
    EXPECT_EQ(analytics("TSRC_UPDATE_DEPRECATE_BANNER_LINK_CLICK"), 2u);
}

// The configuration wins over the localised texts set in SetUp. It also changes the way the
// picture link travels: it goes to the workspace and not to the applet, and without a query added.
TEST_F(AccountLinksTest, ConfiguredLinksComeFirstAndAConfiguredPictureOpensWithoutTracking) {
    configure("<property name=\"ManageAccountURL\">https://config.example/account</property>"
              "<property name=\"ProfilePicURL\">https://config.example/picture</property>");
    prefEvent("manageAccountClicked");
    prefEvent("profilePicClicked");
    EXPECT_EQ(jumpURLs(), std::vector<std::string>{"https://config.example/account"});
    EXPECT_EQ(k3platform::Workspace::openedURLs(), std::vector<std::string>{"https://config.example/picture"});
}

TEST_F(AccountLinksTest, TheAvatarMenuOpensTheSameLinksWithoutThePreferencesEvent) {
    for (const char* action : {"manageAccountClicked", "profilePicClicked"}) {
        h->send("HandleMessageFromAvatar", std::string("<event><UserAction>") + action + "</UserAction></event>",
                "K3Container_UICore");
    }
    EXPECT_EQ(jumpURLs(), (std::vector<std::string>{"https://account.example/manage",
                                                    "https://account.example/picture"}));
    // Pumping first gives a queued analytics message the chance to arrive; otherwise a count of
    // zero would prove little.
    h->pump();
    EXPECT_EQ(analytics("TSRC_PREFERENCES_PANEL"), 0u);
}

TEST_F(AccountLinksTest, TheSignOutConfirmationAnswersTheBusinessLogicAppletEitherWay) {
    context()->setContainerBLInstanceID("BL-1");
    // Pairs the index of the button pressed with the message the applet must receive: 0 confirms,
    // 1 cancels.
    struct Case {
        size_t button;
        const char* answer;
    } cases[] = {{0, "SignOut"}, {1, "SignOutCancel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string seen;
        // Queued before the button press, so it looks at the alert while that is still open. It
        // writes to locals of this pass, which is sound because the send below does not return
        // before the script has run.
        script->then([&] {
            auto alerts = k3platform::Alert::running();
            ASSERT_EQ(alerts.size(), 1u);
            seen = alerts.back()->messageText() + " | " + alerts.back()->informativeText();
            for (const auto& b : alerts.back()->buttons()) seen += " [" + b->title() + "]";
            // A second request while the alert is up shows nothing more.
            prefs()->onSignOutClicked();
            EXPECT_EQ(k3platform::Alert::running().size(), 1u);
        }, "look");
        script->pressButton(c.button);
        // The applet's messages add up over both passes, so the wait below compares with the count
        // from before this alert.
        const size_t before = toBL(c.answer);
        EXPECT_EQ(h->send("onSignOutClicked", "", "K3Container_UICore"), "<undefined/>");
        EXPECT_EQ(script->remaining(), 0u);
        EXPECT_EQ(seen, "Sign out? | You will be signed out.\n [Sign Out] [Cancel]");
        // The flag must be down again after either answer, or the next pass would show no alert.
        EXPECT_FALSE(prefs()->m_signOutAlertShowing);

        // The answer is asynchronous, so it may arrive after the send has returned.
        ASSERT_TRUE(h->pumpUntil([&] { return toBL(c.answer) > before; }));
        const auto reply = receivedByBL(c.answer).back();
        EXPECT_EQ(reply.xmlData, "");
        EXPECT_TRUE(reply.isAsync);
        EXPECT_TRUE(reply.mainThread);
        EXPECT_EQ(reply.targetInstanceID, "BL-1");
        // A running total: 1 after the first pass with button 0, and 2 after the second with
        // button 1.
        EXPECT_EQ(toBL("SignOut") + toBL("SignOutCancel"), c.button + 1);  // one answer per alert
    }
}

TEST_F(AccountLinksTest, SignOutFromTheViewAsksTheModuleItself) {
    // The module's own "onSignOutClicked" comes back through the host and asks the user.
    script->pressButton(1);
    prefEvent("signOut");
    h->pump();
    EXPECT_EQ(script->remaining(), 0u);
    // The press queued above was index 1, so the answer has to be the cancel message.
    EXPECT_TRUE(h->pumpUntil([&] { return toBL("SignOutCancel") == 1; }));
    // Without a Value element the event does nothing.
    h->send("HandleMessgeFromGeneralPrefView", "<event><UserAction>signOut</UserAction></event>", "K3Container_UICore");
    h->pump();
    const auto requests = h->delivered("onSignOutClicked");
    // Still one request after two events: the one without a Value element added none.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].mainThread);
    EXPECT_EQ(requests[0].targetID, "K3Container_UINative");
}

} // namespace
