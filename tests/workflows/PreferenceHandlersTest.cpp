// The handlers that act on the preferences as a whole, and the general tab's
// and the banner's switch events, through processMessage.
#include "PreferencesFixture.h"

#include "core/ApplicationContext.h"

using k3test::PreferencesTest;

namespace {

using PreferenceHandlersTest = PreferencesTest;

TEST_F(PreferenceHandlersTest, DisableAndEnableMoveAnUnclampedCounter) {
    EXPECT_TRUE(context()->preferencesEnabled());
    EXPECT_EQ(h->send("EnablePreferences", "", "HomePanel_UI"), "true");
    EXPECT_EQ(h->send("EnablePreferences", "", "HomePanel_UI"), "true");
    // The counter goes below zero and surplus enables are remembered. From -2 the three disables
    // below lead to -1, 0 and 1, and only at 1 do the preferences count as disabled.
    EXPECT_EQ(context()->preferencesDisableCount, -2);
    EXPECT_EQ(h->send("DisablePreferences", "", "Apps_UI"), "true");
    EXPECT_TRUE(context()->preferencesEnabled());
    h->send("DisablePreferences");
    h->send("DisablePreferences");
    EXPECT_FALSE(context()->preferencesEnabled());
    // The log line names the sender of the request.
    EXPECT_TRUE(h->logged("DisablePreferences...Apps_UI"));
}

// The leading digits decide: "12abc" reads as 12 and sets the flag, while "true" has no digits,
// reads as 0 and leaves it off.
TEST_F(PreferenceHandlersTest, ClearPrefCacheReadsItsFlagAsANumber) {
    struct Case {
        const char* payload;
        bool global;
    } cases[] = {
        {"<message><global>true</global></message>", false},
        {"<message><global>1</global></message>", true},
        {"<message><global>12abc</global></message>", true},
        {"<message><global>0</global></message>", false},
        {"not xml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(h->send("ClearPrefCache", c.payload), "true");
        const auto requests = h->standIn("K3Prefs_CoreExt").received("ClearPrefCache");
        // Stops the test here, because back() on an empty list would be undefined.
        ASSERT_FALSE(requests.empty());
        const std::string tree = XmlTree::describe(requests.back().xmlData);
        // A flag that is off is expressed by leaving the global element out, not by global=false.
        EXPECT_EQ(tree, std::string("k3prefs(appID=") + G + ",encrypted=false" + (c.global ? ",global=true" : "") +
                            ")");
    }
}

TEST_F(PreferenceHandlersTest, TheAlwaysUpToDateUpdateWritesTheStoreSetsTheFeatureAndForwardsToTheView) {
    const std::string payload = "<message><checkState>OFF</checkState><featureState>disabled</featureState></message>";
    EXPECT_EQ(h->send("updateAlwaysUpToDateCheckBox", payload), "true");
    EXPECT_EQ(stored(C, "keepAppAlwaysUpToDate", true), "OFF");
    EXPECT_FALSE(context()->alwaysUpToDateFeatureEnabled);
    ASSERT_EQ(toBL("ClearPrefCache"), 1u);
    EXPECT_EQ(XmlTree::describe(receivedByBL("ClearPrefCache")[0].xmlData), "message(global=true)");
    // The cache has to follow the store, or later readers would still get the old choice.
    EXPECT_EQ(context()->getPrefsManager()->getCachedPref("keepAppAlwaysUpToDate"), "OFF");
    EXPECT_EQ(uiPayload("UpdateAlwaysUpToDateCheckBox"),
              "message(checkState=OFF,featureState=disabled)");

    // Only the feature state: no store write, no notice.
    EXPECT_EQ(h->send("updateAlwaysUpToDateCheckBox", "<message><featureState>enabled</featureState></message>"),
              "true");
    EXPECT_TRUE(context()->alwaysUpToDateFeatureEnabled);
    // The count is still that of the first update, so the missing checkState did not cause a
    // write.
    EXPECT_EQ(toBL("ClearPrefCache"), 1u);
    EXPECT_EQ(h->sent("UpdateAlwaysUpToDateCheckBox").size(), 2u);

    // Not XML: still reloads and forwards.
    h->host().preferences().erase(C, "keepAppAlwaysUpToDate", true);
    h->send("updateAlwaysUpToDateCheckBox", "garbage");
    // The cache held "OFF" before, and the stored value has just been erased. Reading "ON"
    // therefore proves that the reload took place and fell back to the default.
    EXPECT_EQ(context()->getPrefsManager()->getCachedPref("keepAppAlwaysUpToDate"), "ON");
    EXPECT_EQ(h->sent("UpdateAlwaysUpToDateCheckBox").size(), 3u);
}

TEST_F(PreferenceHandlersTest, OneGeneralValueIsReadFromTheStoreAsAsked) {
    // The same key gets a different value in each scope, so the reply reveals which one was read.
    // Only the exact "true" selects the global one; "TRUE" reads Apps_UI. The default is returned
    // just for the key that was never stored.
    store(G, "lastTabVisited", "Apps_UI", false);
    store(G, "lastTabVisited", "Fonts_UI", true);
    struct Case {
        const char* payload;
        const char* reply;
    } cases[] = {
        {"<prefs><key>lastTabVisited</key><default>HomePanel_UI</default><global>true</global></prefs>", "Fonts_UI"},
        {"<prefs><key>lastTabVisited</key><default>HomePanel_UI</default><global>TRUE</global></prefs>", "Apps_UI"},
        {"<prefs><key>neverStored</key><default>fallback</default></prefs>", "fallback"},
        {"not xml", "<undefined/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(h->send("GetPreferenceValueForKey", c.payload), c.reply);
    }
}

TEST_F(PreferenceHandlersTest, TheTabsSwitchesGoToTheCacheAndTheStore) {
    struct Case {
        const char* action;
        const char* value;
        // The key can differ from the action's name: createSidebarIcon is saved as
        // createFinderSidebar.
        const char* key;
        bool global;
        const char* stored;
    } cases[] = {
        {"attachWindowToMenuBar", "false", "attachWindowToMenuBar", true, "false"},
        {"showNotifications", "false", "showNotifications", false, "false"},
        {"mountAtLogin", "true", "mountAtLogin", true, "true"},
        {"createSidebarIcon", "true", "createFinderSidebar", true, "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Taken anew for each case, since the notices of earlier cases stay in the count.
        const size_t notices = toBL("ClearPrefCache");
        prefEvent(c.action, c.value);
        EXPECT_EQ(stored(G, c.key, c.global), c.stored);
        ASSERT_EQ(toBL("ClearPrefCache"), notices + 1);
        // The notice tells the receiver which scope changed, written as 1 or 0; of these switches
        // only showNotifications is not global.
        EXPECT_EQ(XmlTree::describe(receivedByBL("ClearPrefCache").back().xmlData),
                  c.global ? "message(global=1)" : "message(global=0)");
    }

    // Always-up-to-date is only a notice, "ON" exactly for "true".
    for (const char* value : {"TRUE", "true"}) {
        prefEvent("alwaysUpToDate", value);
        h->pump();
        EXPECT_EQ(XmlTree::describe(receivedByBL("updateSelfUpdateCheckBoxEnum").back().xmlData),
                  std::string("message(state=") + (std::string(value) == "true" ? "ON" : "OFF") + ")");
    }
    // The handler leaves the write to the receiver of the notice, so the store has no value yet.
    EXPECT_EQ(stored(C, "keepAppAlwaysUpToDate", true), "(unset)");

    // Unknown actions and a payload without a value change nothing.
    const size_t notices = toBL("ClearPrefCache");
    prefEvent("somethingElse", "true");
    // Sent directly because prefEvent writes a Value element even when the value is empty, and
    // this case needs the element to be absent.
    h->send("HandleMessgeFromGeneralPrefView", "<event><UserAction>launchAtLogin</UserAction></event>");
    EXPECT_EQ(toBL("ClearPrefCache"), notices);
    EXPECT_EQ(stored(G, "launchAtLogin", true), "(unset)");
}

TEST_F(PreferenceHandlersTest, ClosingTheBannerStoresItsChoiceWithoutANotice) {
    EXPECT_EQ(h->send("HandleMessagesFromSelfUpdateDeprecatedBanner",
                      "<event><UserAction>selfUpdateDeprecatedCancelClicked</UserAction></event>",
                      "K3Container_UICore"),
              "true");
    EXPECT_EQ(stored(G, "selfUpdateDeprecatedBannerCancelClicked", false), "true");
    EXPECT_EQ(context()->getPrefsManager()->getCachedPref("selfUpdateDeprecatedBannerCancelClicked"), "true");
    EXPECT_EQ(toBL("ClearPrefCache"), 0u);
    // Analytics events go out asynchronously and would not be counted before the pump.
    h->pump();
    EXPECT_EQ(analytics("TSRC_UPDATE_DEPRECATE_BANNER_CLOSE"), 1u);
    // A payload that does not parse is answered all the same.
    EXPECT_EQ(h->send("HandleMessagesFromSelfUpdateDeprecatedBanner", "garbage", "K3Container_UICore"), "true");
}

} // namespace
