// The preferences window through its messages: the frame, the general tab's
// description, its labels and values, a change made in the view, the refresh.
#include "PreferencesFixture.h"

#include "core/ApplicationContext.h"

using k3test::PreferencesTest;

namespace {

// Opens, refreshes and hides the preferences view by message and compares the XML that reaches the
// web UI. SetUp gives texts to some of the label keys only; the others appear as empty fields in
// the expected documents. Values come from the store, the signed-in user's profile and the version
// that Core answers, and uiPayload strips the view's envelope before the comparison. The full
// document from CreateGeneralPrefsView has labels and values, while ShowingPreferences sends
// mostly values to bring an existing view up to date.
struct PreferencesViewTest : PreferencesTest {
    void SetUp() override {
        PreferencesTest::SetUp();
        text("$$$/TSRC/PreferencesWindowTitle", "Preferences");
        text("$$$/TSRC/General", "General");
        text("$$$/TSRC/OrbelID", "Orbel ID");
        text("$$$/TSRC/Version", "Version");
        text("$$$/TSRC/SettingsTab", "Settings");
        text("$$$/TSRC/Signout", "Sign out");
        text("$$$/TSRC/LaunchatinWin", "Launch at login");
        text("$$$/TSRC/Shownotif", "Show notifications");
        text("$$$/TSRC/Attachwindow", "Attach to menu bar");
        text("$$$/TSRC/OxmHostName", "Host");
        text("$$$/TSRC/Close", "Close");
        context()->setBundleTexts("Tessaro", context()->getApplicationVersion());
    }
};

TEST_F(PreferencesViewTest, TheFrameAndTheMetadataCarryTheLocalisedTitles) {
    h->send("CreatePreferenceWindow", "<prefWindow><width>600</width></prefWindow>", "K3Container_UICore");
    // The request's payload is carried over whole, and the title is added after it as a sibling.
    EXPECT_EQ(uiPayload("CreatePreferencesView"),
              "preferenceXmlData(prefWindow(width=600),preferencesWindowTitle=Preferences)");
    EXPECT_EQ(lastSent("CreatePreferencesView").targetID, "K3Container_UICore");

    // A payload that is not XML leaves only the title.
    h->send("CreatePreferenceWindow", "not xml", "K3Container_UICore");
    EXPECT_EQ(uiPayload("CreatePreferencesView"), "preferenceXmlData(preferencesWindowTitle=Preferences)");

    const std::string meta = h->send("CreateGeneralPrefsMetaData", "", "K3Container_UICore");
    // The description does not show attributes, so the element looks empty here; the attributes
    // have to be searched for in the raw text.
    EXPECT_EQ(XmlTree::describe(meta), "AppPreferences=");
    EXPECT_NE(meta.find(R"(<AppPreferences id="general" tabName="General" type="panel"/>)"), std::string::npos)
        << meta;
}

TEST_F(PreferencesViewTest, ATitleWithMarkupCharactersIsCarriedAsText) {
    // The description prints decoded text. The characters come back unchanged only if they were
    // escaped when the document was built; a bare "<Co>" would have been read as an element or
    // broken the XML.
    text("$$$/TSRC/PreferencesWindowTitle", "Tessaro & <Co>");
    h->send("CreatePreferenceWindow", "<prefWindow/>", "K3Container_UICore");
    EXPECT_EQ(uiPayload("CreatePreferencesView"),
              "preferenceXmlData(prefWindow=,preferencesWindowTitle=Tessaro & <Co>)");
}

TEST_F(PreferencesViewTest, TheGeneralTabShowsLabelsAndStoredValuesAndAChangeReachesTheStore) {
    signIn("ada@example.com");
    context()->userProfile->DisplayName = "Ada";
    // Starts as off, so that the change made in the view further down is visible in the refresh.
    store(G, "launchAtLogin", "false", true);
    store(G, "showNotifications", "True", false);  // differs only in case: unchecked
    store(G, "loginToOxmAssets", "true", true);
    store(C, "keepAppAlwaysUpToDate", "ON", true);
    h->answer("Core", "GetCurrentApplicationVersion", "5.1.0.42");

    h->send("CreateGeneralPrefsView", "", "K3Container_UICore");
    // The comparison fixes the order of the fields as well as their values. Switches that were
    // never stored show their defaults: attachWindowToMenuBar is checked, mountOXMAtLoginValue is
    // unchecked.
    EXPECT_EQ(uiPayload("CreateGeneralPrefView"),
              "data(orbelID=Orbel ID,version=Version,settings=Settings,signOut=Sign out,"
              "selfUpdateDeprecatedBannerText=,selfUpdateDeprecatedBannerLearnMoreText=,manageAccount=,"
              "isSignOutDisable=false,launchAtLogin=Launch at login,showNotificationsValue=unchecked,"
              "launchAtLoginValue=unchecked,alwaysUpToDate=,alwaysUpToDateValue=checked,"
              "showAlwaysUptodateCheckBox=true,isOXMEnabled=false,oxmLogin=,oxmLoginValue=checked,"
              "mountOXMAtLoginValue=unchecked,mountOXMAtLogin=,oxmPrefs=,mountAssets=,mounting=,unmountAssets=,"
              "isDriveMounted=false,showNotif=Show notifications,attachWindow=Attach to menu bar,"
              "attachWindowToMenuBar=checked,createFinder=,createFinderValue=checked,"
              "versionValue=Tessaro 5.1.0.42,userName=Ada,userId=ada@example.com,"
              "OxmPreferencesDialogStrings(oxmPreferencesString=,oxmHostString=Host,oxmPort=,oxmUseSsl=,"
              "oxmUseSslValue=unchecked,signoutWarning=,oxmInvalidHostname=,oxmInvalidPortNumber=,"
              "signOutFromOxm=,close=Close))");
    // The first load turned the empty sidebar switch on and saved it.
    EXPECT_EQ(stored(G, "createFinderSidebar", true), "true");
    EXPECT_EQ(context()->getDisplayProductVersion(), "5.1.0.42");

    // The user switches launch-at-login on in the view.
    const size_t notices = toBL("ClearPrefCache");
    // The number of notices was read just before this, after the first load had saved the sidebar
    // switch, so that only this change is measured.
    prefEvent("launchAtLogin", "true");
    EXPECT_EQ(stored(G, "launchAtLogin", true), "true");
    ASSERT_EQ(toBL("ClearPrefCache"), notices + 1);
    EXPECT_EQ(XmlTree::describe(receivedByBL("ClearPrefCache").back().xmlData), "message(global=1)");

    // The refresh reads it back from the store.
    h->send("ShowingPreferences", "", "K3Container_UICore");
    // launchAtLoginValue has turned from unchecked to checked, and the other values repeat those
    // of the first document.
    EXPECT_EQ(uiPayload("ShowingPreferences"),
              "data(versionValue=Tessaro 5.1.0.42,userName=Ada,userId=ada@example.com,launchAtLoginValue=checked,"
              "attachWindowToMenuBar=checked,alwaysUpToDateValue=checked,selfUpdateDeprecatedText=,"
              "showAlwaysUptodateCheckBox=true,showNotificationsValue=unchecked,isOXMEnabled=false,"
              "oxmLoginValue=checked,mountOXMAtLoginValue=unchecked,createFinderValue=checked,isDriveMounted=false)");
}

TEST_F(PreferencesViewTest, AlwaysUpToDateAndTheBannerStateInBothDocuments) {
    struct Case {
        bool featureEnabled;
        const char* stored;  // nullptr: not stored
        // Only state 1 adds the banner's row; 0 and 2 leave it out, whatever the checkbox shows.
        int bannerState;
        const char* value;
        // Follows the feature switch alone. In the last case the store says "ON", yet the value is
        // "disabled" and the box is not shown.
        const char* showBox;
        bool bannerRow;
    } cases[] = {
        {true, "ON", 0, "checked", "true", false},
        {true, "OFF", 1, "unchecked", "true", true},
        {true, nullptr, 2, "unchecked", "true", false},
        {false, "ON", 1, "disabled", "false", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "unset") + (c.featureEnabled ? " enabled" : " disabled"));
        context()->alwaysUpToDateFeatureEnabled = c.featureEnabled;
        context()->selfUpdateDeprecatedBannerState = c.bannerState;
        // The store lasts through the loop, so the unset case must erase the key; otherwise it
        // would read the "OFF" of the case before it.
        if (c.stored) store(C, "keepAppAlwaysUpToDate", c.stored, true);
        else h->host().preferences().erase(C, "keepAppAlwaysUpToDate", true);

        h->send("CreateGeneralPrefsView", "", "K3Container_UICore");
        const std::string tab = uiPayload("CreateGeneralPrefView");
        // The fragment runs on to the next field's name, so a banner row that appears when it
        // should not breaks the match just as a missing one does.
        const std::string expectedTab = std::string("alwaysUpToDateValue=") + c.value +
                                        ",showAlwaysUptodateCheckBox=" + c.showBox +
                                        (c.bannerRow ? ",selfUpdateDeprecatedStateAvailable=true" : "") +
                                        ",isOXMEnabled=";
        EXPECT_NE(tab.find(expectedTab), std::string::npos) << tab;

        h->send("ShowingPreferences", "", "K3Container_UICore");
        const std::string refresh = uiPayload("ShowingPreferences");
        // The refresh puts the banner's row before showAlwaysUptodateCheckBox, whereas the full
        // document puts it after, so the two need separate expectations.
        const std::string expectedRefresh = std::string("alwaysUpToDateValue=") + c.value +
                                            ",selfUpdateDeprecatedText=" +
                                            (c.bannerRow ? ",selfUpdateDeprecatedStateAvailable=true" : "") +
                                            ",showAlwaysUptodateCheckBox=" + c.showBox + ",";
        EXPECT_NE(refresh.find(expectedRefresh), std::string::npos) << refresh;
    }
}

TEST_F(PreferencesViewTest, PanelDataPassesThroughAndHidingEndsTheView) {
    // For this message the sender gets the web UI's own answer back, here "shown", rather than a
    // fixed "true".
    h->answer("K3Container_UICore", "ShowingPanelPreferences", "shown");
    EXPECT_EQ(h->send("ShowingPanelPreferences", "<panel><id>Apps</id></panel>", "K3Container_UICore"), "shown");
    // The panel's payload reaches the web UI unaltered inside the view's envelope.
    EXPECT_EQ(uiPayload("ShowingPanelPreferences"), "panel(id=Apps)");
    EXPECT_EQ(h->send("HidePreferencesView", "", "K3Container_UICore"), "true");
    EXPECT_EQ(lastSent("HidePreferencesView").targetID, "K3Container_UICore");
    EXPECT_EQ(h->send("FilesEnabled", "<data><value>true</value></data>"), "true");
}

} // namespace

namespace {

TEST_F(PreferencesViewTest, AnEmptyVersionReplyLeavesTheProductNameAndABlankForTheRefresh) {
    // An empty reply is not replaced by any other version: the product name and the space after it
    // remain, which gives "Tessaro " with nothing behind it.
    h->answer("Core", "GetCurrentApplicationVersion", "");
    h->send("CreateGeneralPrefsView", "", "K3Container_UICore");
    h->send("ShowingPreferences", "", "K3Container_UICore");
    // Only the beginning of the document is compared, as rfind with position 0 matches nowhere but
    // at the start; the later fields do not matter here.
    const std::string refresh = uiPayload("ShowingPreferences");
    // Nobody is signed in: the user's name and address are empty.
    EXPECT_EQ(refresh.rfind("data(versionValue=Tessaro ,userName=,userId=,", 0), 0u) << refresh;
}

} // namespace
