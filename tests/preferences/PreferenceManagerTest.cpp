// The preference model over the host's file-backed preference store: the
// general keys with their defaults, per user and global, saving and the
// notices to the business-logic applet.
#include "support/ModuleInProcess.h"

#include "host/HostXml.h"
#include "host/PreferenceStore.h"
#include "preferences/PreferenceManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const std::string G = PreferenceManager::kGeneralDomain;
const std::string O = PreferenceManager::kOxmDomain;
const std::string C = PreferenceManager::kContainerDomain;

// Runs the module in process against a host that records the messages sent. The tests drive the
// manager through prefs(), prepare or inspect stored values through store(), and compare the
// recorded messages as plain lines from traffic().
struct PreferenceManagerTest : k3test::ModuleInProcess {
    PreferenceManager& prefs() { return *ApplicationContext::GetInstance()->getPrefsManager(); }
    k3host::PreferenceStore& store() { return h->host().preferences(); }
    // The store's requests and the notices to the business-logic applet, in order,
    // as "Message appID key value-or-default global".
    std::vector<std::string> traffic() {
        std::vector<std::string> out;
        for (const k3host::HostMessage& m : h->sent()) {
            if (m.targetID == "K3Container_BL") {
                // A notice carries its argument as either global or state, so joining the two
                // texts yields whichever is there: "BL ClearPrefCache 1 sync" takes its 1 from
                // global, "BL updateSelfUpdateCheckBoxEnum OFF async" its OFF from state.
                out.push_back("BL " + m.message + " " + k3host::HostXml(m.xmlData).text("global") +
                              k3host::HostXml(m.xmlData).text("state") + (m.isAsync ? " async" : " sync"));
                continue;
            }
            k3host::HostXml request(m.xmlData);
            // A read carries a default and a write carries a value, so the quoted part of the line
            // means something different for GetValue than for the other requests.
            std::string value = request.text(m.message == "GetValue" ? "default" : "value");
            std::string persist = request.text("persist");
            // The global and persist parts appear only when set, so a per-user read ends right
            // after the quoted default.
            out.push_back(m.message + " " + request.text("appID") + " " + request.text("key") + " '" +
                          value + "'" + (request.text("global") == "true" ? " global" : "") +
                          (persist.empty() ? "" : " persist=" + persist));
        }
        return out;
    }
};

TEST_F(PreferenceManagerTest, AnEmptyStoreGivesTheDefaultsAndTheSidebarDefaultIsWrittenOnce) {
    prefs().loadPreferences();
    // The order of the lines is part of the check. createFinderSidebar is read last and with an
    // empty default, so an empty answer means that nobody has stored a choice yet; only then is
    // 'true' written and the business-logic applet notified.
    std::vector<std::string> expected = {
        "GetValue " + G + " launchAtLogin 'true' global",
        "GetValue " + G + " showIconInMenuBar 'true'",
        "GetValue " + G + " attachWindowToMenuBar 'true' global",
        "GetValue " + G + " showOSNotifications 'true'",
        "GetValue " + G + " showNotifications 'true'",
        "GetValue " + G + " loginToOxmAssets 'false' global",
        "GetValue " + G + " mountAtLogin 'false' global",
        "GetValue " + G + " lastTabVisited 'HomePanel_UI'",
        "GetValue " + G + " quitShownToUser 'ON'",
        "GetValue " + G + " selfUpdateDeprecatedBannerCancelClicked 'false'",
        "GetValue " + O + " oxmHost ''",
        "GetValue " + O + " oxmPort ''",
        "GetValue " + O + " oxmDrive ''",
        "GetValue " + O + " useSsl ''",
        "GetValue " + G + " createFinderSidebar '' global",
        "SetValue " + G + " createFinderSidebar 'true' global persist=true",
        "BL ClearPrefCache 1 sync",
    };
    EXPECT_EQ(traffic(), expected);

    std::map<std::string, std::string> cache = prefs().getPrefCache();
    std::map<std::string, std::string> defaults = {
        {"launchAtLogin", "true"},      {"showIconInMenuBar", "true"},
        {"attachWindowToMenuBar", "true"}, {"showOSNotifications", "true"},
        {"showNotifications", "true"},  {"loginToOxmAssets", "false"},
        {"mountAtLogin", "false"},      {"lastTabVisited", "HomePanel_UI"},
        {"quitShownToUser", "ON"},      {"selfUpdateDeprecatedBannerCancelClicked", "false"},
        {"oxmHost", ""},                {"oxmPort", ""},
        {"oxmDrive", ""},               {"useSsl", ""},
        {"createFinderSidebar", "true"},
    };
    // The sidebar entry is "true" although its read came back empty: the value written to the
    // store also goes into the cache.
    EXPECT_EQ(cache, defaults);
    EXPECT_EQ(store().value(G, "createFinderSidebar", true), "true");

    // The second load finds the stored value and writes nothing.
    h->host().clearTrace();
    prefs().loadPreferences();
    // rfind with position 0 matches only at the start of the line, so a SetValue or BL line fails
    // here.
    for (const std::string& line : traffic()) EXPECT_EQ(line.rfind("GetValue", 0), 0u) << line;
}

TEST_F(PreferenceManagerTest, StoredValuesWinPerUserAndGlobalApart) {
    // The same key gets different values in the two scopes, so a read with the wrong scope shows
    // up as the decoy text. The stored "false" also differs from the default "true", which tells a
    // stored value from a default.
    store().set(G, "launchAtLogin", "false", true);
    store().set(G, "launchAtLogin", "per-user value", false);  // not what a global read sees
    store().set(G, "showNotifications", "false", false);
    store().set(G, "showNotifications", "global value", true);  // not what a per-user read sees
    store().set(O, "oxmHost", "assets.example", false);
    store().set(O, "useSsl", "true", false);
    store().set(G, "createFinderSidebar", "false", true);

    prefs().loadPreferences();
    EXPECT_EQ(prefs().getCachedPref("launchAtLogin"), "false");
    EXPECT_EQ(prefs().getCachedPref("showNotifications"), "false");
    EXPECT_EQ(prefs().getCachedPref("attachWindowToMenuBar"), "true");
    EXPECT_EQ(prefs().getCachedPref("createFinderSidebar"), "false");
    ApplicationContext* context = ApplicationContext::GetInstance();
    // Loading also copies the asset-server settings into the application context. oxmPort was not
    // stored, so it arrives there as its empty default.
    EXPECT_EQ(context->oxmHost, "assets.example");
    EXPECT_EQ(context->oxmUseSsl, "true");
    EXPECT_EQ(context->oxmPort, "");
    // A stored sidebar choice is not written back.
    EXPECT_TRUE(h->sent("SetValue").empty());
    EXPECT_TRUE(h->sent("ClearPrefCache").empty());
}

TEST_F(PreferenceManagerTest, SavingStoresTheCachedValueAndTellsTheBusinessLogic) {
    ApplicationContext::GetInstance()->setContainerBLInstanceID("BL-1");
    // The first two rows write to the store and then send a synchronous notice whose digit gives
    // the scope, 0 for per user and 1 for global. The third sends just an asynchronous notice with
    // the new state and makes no store request.
    struct Case {
        std::string key, value;
        bool global;
        std::vector<std::string> traffic;
    } cases[] = {
        {"showNotifications", "false", false,
         {"SetValue " + G + " showNotifications 'false' persist=true", "BL ClearPrefCache 0 sync"}},
        {"launchAtLogin", "false", true,
         {"SetValue " + G + " launchAtLogin 'false' global persist=true", "BL ClearPrefCache 1 sync"}},
        {"keepAppAlwaysUpToDate", "OFF", true, {"BL updateSelfUpdateCheckBoxEnum OFF async"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        h->host().clearTrace();
        // saveGeneralPref takes only the key and the scope and reads the value from the cache, so
        // the cache must be set first.
        prefs().setCachedPref(c.key, c.value);
        prefs().saveGeneralPref(c.key, c.global);
        EXPECT_EQ(traffic(), c.traffic);
        for (const k3host::HostMessage& m : h->sent()) {
            if (m.targetID == "K3Container_BL") {
                // The notices go to the instance registered at the top of the test, not just to
                // the applet by name.
                EXPECT_EQ(m.targetInstanceID, "BL-1");
                EXPECT_EQ(m.sourceID, "K3Container_UINative");
            }
        }
    }
    h->pump();
    EXPECT_EQ(store().value(G, "showNotifications", false), "false");
    // nullopt means no entry at all, unlike a stored empty string: the per-user save has left the
    // global scope untouched.
    EXPECT_EQ(store().value(G, "showNotifications", true), std::nullopt);
    EXPECT_EQ(store().value(G, "launchAtLogin", true), "false");
    // Saving this key told the business-logic applet about OFF but put nothing in the store under
    // the container domain.
    EXPECT_EQ(store().value(C, "keepAppAlwaysUpToDate", true), std::nullopt);

    // The store keeps them in its file: a new store on the same folder reads them.
    k3host::PreferenceStore reopened(h->host().dataFolder());
    EXPECT_EQ(reopened.value(G, "showNotifications", false), "false");
    EXPECT_EQ(reopened.value(G, "launchAtLogin", true), "false");
}

// A write the store refuses is logged; the cache keeps the value and the
// business-logic applet is told all the same.
TEST_F(PreferenceManagerTest, AWriteTheStoreRefusesIsLoggedAndTheNoticeStillGoes) {
    // The store's reply to SetValue is replaced by "Failure". The request itself is still
    // recorded, so traffic() shows it as in a normal save.
    h->answer("K3Prefs_CoreExt", "SetValue", "Failure");
    h->host().clearTrace();
    h->host().log().clear();
    prefs().setCachedPref("launchAtLogin", "false");
    prefs().saveGeneralPref("launchAtLogin", true);
    EXPECT_EQ(traffic(),
              (std::vector<std::string>{"SetValue " + G + " launchAtLogin 'false' global persist=true",
                                        "BL ClearPrefCache 1 sync"}));
    EXPECT_EQ(prefs().getCachedPref("launchAtLogin"), "false");
    // Counts the entries at level 40 that name both the key and the result. Exactly one must
    // exist, so a save that logs the refusal twice fails as well.
    int warnings = 0;
    for (const auto& e : h->host().log().entries())
        if (e.level == 40 && e.text.find("launchAtLogin") != std::string::npos &&
            e.text.find("Failure") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST_F(PreferenceManagerTest, TheAlwaysUpToDateKeyLivesInTheContainerDomain) {
    // The general domain holds "ON" and the default passed below is "ON" too, so only a read from
    // the container domain can give "OFF".
    store().set(C, "keepAppAlwaysUpToDate", "OFF", true);
    store().set(G, "keepAppAlwaysUpToDate", "ON", true);
    EXPECT_EQ(prefs().loadGeneralPref("keepAppAlwaysUpToDate", "ON", true), "OFF");
    // Compares pointers: the wrapper must be the very object held for the container domain, not
    // another one with equal contents.
    EXPECT_EQ(prefs().getAlwaysUpToDatePrefsWrapper(), prefs().m_containerPrefs.get());
    EXPECT_EQ(traffic(), std::vector<std::string>{"GetValue " + C + " keepAppAlwaysUpToDate 'ON' global"});
}

TEST_F(PreferenceManagerTest, AStoreThatGivesNoAnswerLeavesEmptyValuesNotDefaults) {
    h->answer("K3Prefs_CoreExt", "GetValue", "");
    // The default travels inside the GetValue request and it is the store that applies it. When
    // the answer is empty, the manager does not fall back to "true" itself but returns and caches
    // the empty text.
    EXPECT_EQ(prefs().loadGeneralPref("launchAtLogin", "true", true), "");
    EXPECT_EQ(prefs().getPrefCache().at("launchAtLogin"), "");
    // Reading a key that was never loaded leaves an empty entry behind.
    EXPECT_EQ(prefs().getCachedPref("neverLoaded"), "");
    // A plain read therefore changes the cache, and a later getPrefCache lists a key that was
    // never loaded or set.
    EXPECT_EQ(prefs().getPrefCache().count("neverLoaded"), 1u);
}

TEST_F(PreferenceManagerTest, TheStoreClientsCarryTheIdentityTheGatewayHadWhenTheContextWasBuilt) {
    prefs().loadGeneralPref("launchAtLogin", "true", true);
    k3host::HostMessage m = only("GetValue");
    EXPECT_EQ(m.targetType, "Applet");
    EXPECT_EQ(m.targetID, "K3Prefs_CoreExt");
    EXPECT_EQ(m.targetVersion, "1.0");
    // Both source fields are empty here, whereas the notices to the business-logic applet name
    // K3Container_UINative as their source. The store clients keep the identity they were built
    // with.
    EXPECT_EQ(m.sourceID, "");
    EXPECT_EQ(m.sourceInstanceID, "");
    EXPECT_FALSE(m.isAsync);
}

TEST_F(PreferenceManagerTest, ClosingHandsTheProxySettingsToTheFixedBusinessLogicAddress) {
    ApplicationContext::GetInstance()->setContainerBLInstanceID("BL-1");
    prefs().cacheNetworkPreferences(
        "<response><preferences><proxytype>2</proxytype><proxyserver>p.example</proxyserver>"
        "<proxyport>8080</proxyport><passwordneeded>true</passwordneeded><proxyuser>ann</proxyuser>"
        "<proxypassword>Pw-0451</proxypassword></preferences></response>");
    // Changes one field after the whole record was cached. The message sent on closing must carry
    // q.example and not p.example, which shows that it is built from the edited record.
    prefs().setProxyPrefsServer("q.example");
    prefs().onCloseClicked();
    h->pump();
    k3host::HostMessage saved = only("SaveNetworkPrefs");
    EXPECT_EQ(saved.targetID, "K3Container_BL");
    // An instance was registered above, yet this message leaves the instance empty and addresses
    // the applet by its ID alone, unlike the ClearPrefCache notice.
    EXPECT_EQ(saved.targetInstanceID, "");
    EXPECT_TRUE(saved.isAsync);
    // The message body contains the proxy password, so logging is switched off for it; the check
    // of the host's log below confirms that the password does not turn up there.
    EXPECT_FALSE(saved.enableLog);
    EXPECT_EQ(k3host::HostXml(saved.xmlData).text("proxyserver"), "q.example");
    EXPECT_FALSE(h->logged("Pw-0451"));

    // The type setter works on the same cached record, and getNetworkPreferences returns it as XML
    // with the new digit.
    prefs().setProxyPrefsType(NetworkPreferences::PreferenceType::Code1);
    EXPECT_EQ(k3host::HostXml(prefs().getNetworkPreferences()).text("proxytype"), "1");
}

} // namespace
