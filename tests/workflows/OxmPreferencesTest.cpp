// Asset-server settings through processMessage: which of the user's, the
// administrator's and the feature service's sets applies, the dialog's save,
// and the drive requests that the view's actions send.
#include "PreferencesFixture.h"

#include "core/ApplicationContext.h"

using k3test::PreferencesTest;

namespace {

const std::string kAdmin =
    "<AdminOxmPrefs><oxmHost>admin.example</oxmHost><oxmPort>4503</oxmPort><oxmUseSsl>true</oxmUseSsl>"
    "<oxmDrive>a:</oxmDrive><oxmDamRoot>/content/admin</oxmDamRoot></AdminOxmPrefs>";
// The root is named damRoot here but oxmDamRoot in the administrator's message. Each of the five
// values differs from kAdmin, so a field taken from the wrong set shows up in the comparison.
const std::string kFxs =
    "<FxsOxmPreferences><oxmHost>fxs.example</oxmHost><oxmPort>4504</oxmPort><oxmDrive>f:</oxmDrive>"
    "<oxmUseSsl>false</oxmUseSsl><damRoot>/content/fxs</damRoot></FxsOxmPreferences>";

struct OxmPreferencesTest : PreferencesTest {
    // Flattens the reply to name(child=value,...), so one string comparison covers the whole set;
    // a field that is present but empty prints as "port=".
    std::string fetch() { return XmlTree::describe(h->send("FetchOxmPreferences")); }
    // Loads the user's set from the store, as the view's asset-account action does.
    void loadUserSet() { prefEvent("oxmAccountPrefClick"); }
};

TEST_F(OxmPreferencesTest, TheUsersSetWinsThenTheAdministratorsThenTheFeatureServicesThenTheDefaults) {
    EXPECT_EQ(fetch(), "OxmPreferences(host=localhost,port=4502,drive=x:,usessl=false,damroot=/content/dam)");

    EXPECT_EQ(h->send("FxsOxmPreferences", kFxs), "true");
    EXPECT_EQ(fetch(), "OxmPreferences(host=fxs.example,port=4504,drive=f:,usessl=false,damroot=/content/fxs)");

    // The feature service's set is already loaded and stays loaded behind this one, which is why
    // it can come back further down without being sent again.
    EXPECT_EQ(h->send("AdminOxmPreferences", kAdmin), "true");
    EXPECT_EQ(fetch(), "OxmPreferences(host=admin.example,port=4503,drive=a:,usessl=true,damroot=/content/admin)");

    // A user's host with an empty port: nothing of the other sets is merged in.
    store(O, "oxmHost", "mine.example", false);
    // The store key is useSsl, although the messages call the same setting oxmUseSsl.
    store(O, "useSsl", "true", false);
    loadUserSet();
    // Port and drive stay empty instead of falling back to 4503 and a:, because the host alone
    // decides which set is used. The root is the exception: no user value was stored for it, yet
    // /content/dam is reported.
    EXPECT_EQ(fetch(), "OxmPreferences(host=mine.example,port=,drive=,usessl=true,damroot=/content/dam)");
    // The dialog's notice shows the chosen set.
    EXPECT_EQ(uiPayload("ManageGeneralPreferences"),
              "data(messageName=ShowOXMPreferenceDialog,hostName=mine.example,portNumber=,oxmUseSSL=true,"
              "isOxmDriveMounted=false)");

    // Without the user's host, an administrator message without a host hands
    // over to the feature service's set.
    store(O, "oxmHost", "", false);
    loadUserSet();
    // The new message replaces the administrator's set as a whole. If admin.example survived from
    // the earlier message, the next fetch would still report it; port 1 is not used, since its set
    // has no host.
    h->send("AdminOxmPreferences", "<AdminOxmPrefs><oxmPort>1</oxmPort></AdminOxmPrefs>");
    EXPECT_EQ(fetch(), "OxmPreferences(host=fxs.example,port=4504,drive=f:,usessl=false,damroot=/content/fxs)");
    // The feature service's root comes from damRoot only; an unparsable message empties the set.
    h->send("FxsOxmPreferences",
            "<FxsOxmPreferences><oxmHost>f2</oxmHost><oxmDamRoot>/x</oxmDamRoot></FxsOxmPreferences>");
    // Fields missing from the chosen set come out empty, even usessl, and are not filled from the
    // defaults.
    EXPECT_EQ(fetch(), "OxmPreferences(host=f2,port=,drive=,usessl=,damroot=)");
    h->send("FxsOxmPreferences", "not xml");
    // Now none of the three sets has a host, so the choice falls through to the defaults seen at
    // the start.
    EXPECT_EQ(fetch(), "OxmPreferences(host=localhost,port=4502,drive=x:,usessl=false,damroot=/content/dam)");
}

TEST_F(OxmPreferencesTest, TheFeatureSwitchesFollowTheirMessages) {
    h->send("FxsOxmEnabled", "<data><value>true</value></data>");
    h->send("FxsAutoMountEnabled", "<data><value>true</value></data>");
    EXPECT_TRUE(context()->fxsOxmEnabled);
    EXPECT_TRUE(context()->fxsAutoMountEnabled);
    EXPECT_TRUE(h->logged("FxsOxmEnabled 1"));
    // Both switches are on at this point, so the checks below prove a real change: "TRUE" does not
    // count as true, and an unparsable payload switches off rather than keeping the old value.
    h->send("FxsOxmEnabled", "<data><value>TRUE</value></data>");
    h->send("FxsAutoMountEnabled", "garbage");
    EXPECT_FALSE(context()->fxsOxmEnabled);
    EXPECT_FALSE(context()->fxsAutoMountEnabled);
}

TEST_F(OxmPreferencesTest, SavingTheDialogWritesTheUsersSetOnlyWhenEveryFieldIsThere) {
    const std::string fields = "<hostName>dam.example</hostName><driveLetter>d:</driveLetter><useSSL>true</useSSL>";
    prefEvent("saveOXMPreferences", "", fields);  // no port
    EXPECT_EQ(stored(O, "oxmHost", false), "(unset)");
    // The incomplete save must leave the context alone as well as the store.
    EXPECT_EQ(context()->oxmHost, "");

    prefEvent("saveOXMPreferences", "", fields + "<portNumber>4444</portNumber>");
    EXPECT_EQ(stored(O, "oxmHost", false), "dam.example");
    EXPECT_EQ(stored(O, "oxmPort", false), "4444");
    EXPECT_EQ(stored(O, "oxmDrive", false), "d:");
    EXPECT_EQ(stored(O, "useSsl", false), "true");
    // No reload is needed after a save, as the context already holds the new values. The dialog
    // has no field for the root, so it remains /content/dam.
    EXPECT_EQ(fetch(), "OxmPreferences(host=dam.example,port=4444,drive=d:,usessl=true,damroot=/content/dam)");
    // No general preference is saved with it.
    EXPECT_EQ(toBL("ClearPrefCache"), 0u);
}

TEST_F(OxmPreferencesTest, TheViewsActionsSendTheirDriveRequestsWithTheChosenSet) {
    h->send("AdminOxmPreferences", kAdmin);
    context()->setContainerBLInstanceID("BL-1");
    const std::string adminSet = "(host=admin.example,port=4503,drive=a:,usessl=true,damroot=/content/admin)";

    // Not mounted: the toggle mounts, then, mounted, it unmounts.
    prefEvent("mountOXMAssets", "ignored");
    // The drive query is synchronous, so changing the answer between the two events is enough to
    // turn the second toggle into an unmount.
    h->answer("K3Container_BL", "IsOxmDriveMounted", "file:///mnt/dam");
    prefEvent("mountOXMAssets", "ignored");
    prefEvent("signOutFromOXM");
    prefEvent("fetchOXMCredential");
    prefEvent("oxmLogin", "true");
    h->pump();

    // Requires exactly one request of that name. On none it returns an empty message, so the
    // checks that follow fail normally instead of calling front() on an empty list.
    auto one = [this](const std::string& name) {
        auto all = receivedByBL(name);
        EXPECT_EQ(all.size(), 1u) << name;
        return all.empty() ? k3host::HostMessage{} : all.front();
    };
    EXPECT_EQ(XmlTree::describe(one("OnMountOxmAssets").xmlData), "MountArgs" + adminSet);
    EXPECT_TRUE(one("OnMountOxmAssets").isAsync);
    EXPECT_EQ(XmlTree::describe(one("OnUnMountOxmAssets").xmlData), "unMountArgs" + adminSet);
    EXPECT_EQ(XmlTree::describe(one("OnSignOutOxm").xmlData), "SignOutArgs" + adminSet);
    EXPECT_EQ(one("OnSignOutOxm").targetInstanceID, "BL-1");
    EXPECT_EQ(XmlTree::describe(one("FetchUserCredentials").xmlData),
              "FetchCredentials(host=admin.example,port=4503,usessl=true)");
    // The sign-in goes to the fixed address, synchronously, without the instance ID.
    EXPECT_EQ(XmlTree::describe(one("OnSignInOxm").xmlData), "SignInArgs" + adminSet);
    EXPECT_EQ(one("OnSignInOxm").targetInstanceID, "");
    EXPECT_FALSE(one("OnSignInOxm").isAsync);
    // Five events lead to only two queries, so not every action asks for the drive's state.
    EXPECT_EQ(toBL("IsOxmDriveMounted"), 2u);
    EXPECT_EQ(receivedByBL("IsOxmDriveMounted").front().targetInstanceID, "BL-1");
    EXPECT_FALSE(receivedByBL("IsOxmDriveMounted").front().isAsync);
    EXPECT_EQ(stored(G, "loginToOxmAssets", true), "true");
    EXPECT_EQ(UIManager::GetInstance()->m_oxmMountState, 0);
}

TEST_F(OxmPreferencesTest, SwitchingTheAssetLoginOffSignsOutAndRemovesTheSidebarItemWhetherMountedOrNot) {
    struct Case {
        const char* mounted;
        // The state starts at 1 in both cases: without a drive it stays 1, with a mounted one it
        // drops to 0.
        int stateAfter;
    } cases[] = {{"", 1}, {"file:///mnt/dam", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mounted);
        // Set again for each case, so that no case depends on what the previous one left behind.
        UIManager::GetInstance()->m_oxmMountState = 1;
        h->answer("K3Container_BL", "IsOxmDriveMounted", c.mounted);
        const size_t before = toBL("OnSignOutOxm");
        prefEvent("oxmLogin", "false");
        h->pump();
        EXPECT_EQ(toBL("OnSignOutOxm"), before + 1);
        EXPECT_EQ(UIManager::GetInstance()->m_oxmMountState, c.stateAfter);
        EXPECT_EQ(stored(G, "loginToOxmAssets", true), "false");
    }
}

TEST_F(OxmPreferencesTest, TheAutomaticMountAsksOnlyWhenBothSwitchesAreExactlyTrueAndNothingIsMounted) {
    struct Case {
        const char* login;
        const char* atLogin;
        const char* mounted;
        // Requests expected from this case alone, not running totals.
        size_t queries, mounts;
    } cases[] = {
        {"true", "true", "", 1, 1},
        {"true", "true", "file:///mnt/dam", 1, 0},
        {"TRUE", "true", "", 0, 0},
        {"true", "false", "", 0, 0},
    };
    PreferenceManager* prefs = context()->getPrefsManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + "/" + c.atLogin + "/" + c.mounted);
        h->answer("K3Container_BL", "IsOxmDriveMounted", c.mounted);
        // The switches go straight into the cache, without a store write, and tryAutomount acts on
        // them there.
        prefs->setCachedPref("loginToOxmAssets", c.login);
        prefs->setCachedPref("mountAtLogin", c.atLogin);
        const size_t queries = toBL("IsOxmDriveMounted"), mounts = toBL("OxmAutoMountOnUiLaunch");
        // The result is 0 in all four cases, so it does not tell whether a mount was requested;
        // only the counts do. With "TRUE" there is not even a query, which shows that the switches
        // are tested before the drive.
        EXPECT_EQ(prefs->tryAutomount(), 0);
        h->pump();
        EXPECT_EQ(toBL("IsOxmDriveMounted") - queries, c.queries);
        EXPECT_EQ(toBL("OxmAutoMountOnUiLaunch") - mounts, c.mounts);
    }
}

} // namespace

namespace {

TEST_F(OxmPreferencesTest, TheSidebarItemFollowsTheSwitchAndTheDrive) {
    struct Case {
        const char* action;
        const char* value;
        const char* mounted;
        // The complete sequence of window notes expected; an empty list means that the action must
        // not touch the sidebar item at all.
        std::vector<std::string> window;
    } cases[] = {
        {"createSidebarIcon", "true", "file:///mnt/dam", {"createSidebarIcon"}},
        {"createSidebarIcon", "true", "", {"removeSidebarIcon"}},
        {"createSidebarIcon", "false", "file:///mnt/dam", {"removeSidebarIcon"}},
        {"oxmLogin", "false", "", {"removeSidebarIcon"}},
        {"mountOXMAssets", "", "file:///mnt/dam", {"removeSidebarIcon"}},
        {"mountOXMAssets", "", "", {}},
        {"signOutFromOXM", "", "", {"removeSidebarIcon"}},
        {"versionStringClicked", "", "file:///mnt/dam", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.value + " " + c.mounted);
        h->answer("K3Container_BL", "IsOxmDriveMounted", c.mounted);
        // Without this, notes from earlier cases would be compared too.
        windowNotes.clear();
        prefEvent(c.action, c.value);
        std::vector<std::string> seen;
        for (const auto& [at, what] : windowNotes) seen.push_back(what);
        EXPECT_EQ(seen, c.window);
    }
    // "createSidebarIcon" saves the switch whether or not a drive is mounted.
    EXPECT_EQ(stored(G, "createFinderSidebar", true), "false");

    // Both flags are raised by hand so that the cancel has something to clear.
    context()->oxmLoginScreenShown = true;
    context()->oxmUriMountRequested = true;
    prefEvent("handleOXMCancel");
    EXPECT_FALSE(context()->oxmLoginScreenShown);
    EXPECT_FALSE(context()->oxmUriMountRequested);
}

} // namespace
