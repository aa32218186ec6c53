// The application context: its start state, its small services and the raw
// sends, with the module's code of this binary initialised against the host
// stand-in.
#include "support/ModuleInProcess.h"

#include "core/PrefPanelMetaData.h"
#include "platform/Settings.h"
#include "preferences/PreferenceManager.h"

#include <gtest/gtest.h>

namespace {

struct ContextTest : k3test::ModuleInProcess {
    ApplicationContext* context() { return ApplicationContext::GetInstance(); }
};

// Quitting and preferences are governed by counts of blocks rather than plain flags, and they
// start in opposite states.
TEST_F(ContextTest, StartsWithQuitBlockedPreferencesOpenAndTheBuiltInProductTexts) {
    ApplicationContext* c = context();
    EXPECT_FALSE(c->quitEnabled());
    EXPECT_TRUE(c->preferencesEnabled());
    c->preferencesDisableCount = 1;
    EXPECT_FALSE(c->preferencesEnabled());
    // One block on quitting is held from the start, so taking the count down by one is enough to
    // allow it.
    c->quitDisableCount -= 1;
    EXPECT_TRUE(c->quitEnabled());

    EXPECT_EQ(c->getProductName(), "Tessaro");
    EXPECT_EQ(c->getApplicationVersion(), "1.0.0");
    EXPECT_EQ(c->getDisplayProductVersion(), "4.3.0.256");
    ContainerBL bl = c->getContainerBL();
    EXPECT_EQ(bl.appletID, "K3Container_BL");
    EXPECT_EQ(bl.appletVersion, "1.0");
    EXPECT_EQ(bl.appletInstanceID, "");
    EXPECT_TRUE(c->avatarFeatureEnabled);
    EXPECT_FALSE(c->homePanelBadgingEnabled);
    EXPECT_EQ(c->attachMode, 1);
    EXPECT_EQ(c->connectivityState, 1);
    // The constructor sends nothing.
    EXPECT_TRUE(h->sent().empty());
}

// The result tells whether the token was found, not whether the text changed: an empty token gives
// true and leaves the text alone. An empty replacement removes the token, so "{0}" becomes "".
TEST(ModifiedLocString, ReplacesOnlyTheFirstOccurrence) {
    struct Case {
        std::string text, token, replacement;
        bool result;
        std::string after;
    } cases[] = {
        {"Support ends for {0}.", "{0}", "macOS 10.13", true, "Support ends for macOS 10.13."},
        {"{0} and {0}", "{0}", "A", true, "A and {0}"},
        {"no token here", "{0}", "A", false, "no token here"},
        {"left alone", "", "A", true, "left alone"},
        {"", "{0}", "A", false, ""},
        {"{0}", "{0}", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.token);
        // The function edits its argument in place, so it works on a copy and the case stays
        // intact.
        std::string text = c.text;
        EXPECT_EQ(ApplicationContext::getModifiedLocString(text, c.token, c.replacement), c.result);
        EXPECT_EQ(text, c.after);
    }
}

// The part before the first underscore is compared without regard to case, so FILES_BL matches
// files and fonts_x_y matches fonts. A name with no underscore is compared whole, which leaves
// FilesUI visible, and _Files has nothing before its underscore to match.
TEST_F(ContextTest, AppletIsHiddenByItsNameBeforeTheFirstUnderscore) {
    context()->addHiddenPanels({"files", "fonts"});
    struct Case {
        std::string name;
        bool hidden;
    } cases[] = {
        {"Files_UI", true}, {"FILES_BL", true}, {"Fonts", true},   {"fonts_x_y", true},
        {"Apps_UI", false}, {"", false},        {"_Files", false}, {"FilesUI", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isAppletHidden(c.name), c.hidden) << c.name;
    }
}

TEST_F(ContextTest, RawSendsCarryTheirTargetTypeAndFlagsAsGivenAndNoSourceIdentity) {
    // Answers must be in place before the sends, as the synchronous calls return them directly.
    // ReleaseWaitingRequests is given none and yields an empty text.
    h->answer("ProcessExe", "LaunchHelper", "started");
    h->answer("Core", "GetCurrentApplicationVersion", "4.3.1");
    EXPECT_EQ(context()->sendMessageToProcessExe("LaunchHelper", "<a/>", false, true), "started");
    EXPECT_EQ(context()->sendSyncMessageToCore("GetCurrentApplicationVersion", "<b/>", false, false), "4.3.1");
    // Despite its name the core send keeps the asynchronous flag: the host queues it.
    EXPECT_EQ(context()->sendSyncMessageToCore("ReleaseWaitingRequests", "", true, true), "");

    struct Case {
        std::string name, targetType, xml;
        bool isAsync, mainThread;
    } cases[] = {
        {"LaunchHelper", "ProcessExe", "<a/>", false, true},
        {"GetCurrentApplicationVersion", "Core", "<b/>", false, false},
        {"ReleaseWaitingRequests", "Core", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k3host::HostMessage m = only(c.name);
        EXPECT_EQ(m.targetType, c.targetType);
        EXPECT_EQ(m.targetID, "");
        EXPECT_EQ(m.sourceID, "");
        EXPECT_EQ(m.sourceVersion, "");
        EXPECT_EQ(m.sourceInstanceID, "");
        EXPECT_EQ(m.xmlData, c.xml);
        EXPECT_EQ(m.isAsync, c.isAsync);
        EXPECT_EQ(m.mainThread, c.mainThread);
    }
}

TEST_F(ContextTest, CreatingTheWindowTakesTheModuleBundlesNameAndVersion) {
    k3platform::settings().bundlePath = K3_BUNDLE_DIR;
    std::string windowPtr = "unchanged";
    EXPECT_TRUE(context()->createAndInitializeWindow(windowPtr));
    // The settings are shared by the whole process, so they are reset before the checks and do not
    // reach later tests.
    k3platform::resetSettings();
    // The name is what proves the bundle was read, since the version equals the built-in 1.0.0.
    EXPECT_EQ(context()->getProductName(), "k3containerUI");
    EXPECT_EQ(context()->getApplicationVersion(), "1.0.0");
    // A search from the end limited to position 0 is a prefix test: the text must have been
    // replaced by one starting with 0x.
    EXPECT_EQ(windowPtr.rfind("0x", 0), 0u) << windowPtr;
}

TEST_F(ContextTest, SharedTextsAreHandedOutAsCopies) {
    ApplicationContext* c = context();
    c->setCommandLineXml("<CommandLineArguments><appletID>X</appletID></CommandLineArguments>");
    EXPECT_EQ(c->getCommandLineXml(), "<CommandLineArguments><appletID>X</appletID></CommandLineArguments>");
    ContainerBL copy = c->getContainerBL();
    // Changing the copy must leave the context's record alone; a getter that returned a reference
    // would fail the next check.
    copy.appletInstanceID = "changed on the copy";
    EXPECT_EQ(c->getContainerBL().appletInstanceID, "");
    c->setContainerBLInstanceID("BL-7");
    EXPECT_EQ(c->getContainerBL().appletInstanceID, "BL-7");
    // Sending through the copy reaches the applet at the context's address.
    c->getContainerBL().sendMessageToBL("Ping", "", false);
    EXPECT_EQ(only("Ping").targetInstanceID, "BL-7");
}

// The vector owns its records through unique_ptr, so clearing it deletes them. The two panels
// differ in version and instance ID, which shows that each message takes its address from its own
// record.
TEST_F(ContextTest, PreferencePanelsAreToldInListOrderAndTheirRecordsAreDeleted) {
    ApplicationContext* c = context();
    c->prefPanelMetaDataVector.push_back(
        std::make_unique<PrefPanelMetaData>(PrefPanelMetaData{"Files_UI", "2.0", "F1", "", "", ""}));
    c->prefPanelMetaDataVector.push_back(
        std::make_unique<PrefPanelMetaData>(PrefPanelMetaData{"Fonts_UI", "1.0", "", "", "", ""}));
    c->getPrefsManager()->onShowWindow();
    auto shown = h->sent("OnShowPreferences");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].targetID, "Files_UI");
    EXPECT_EQ(shown[0].targetVersion, "2.0");
    EXPECT_EQ(shown[0].targetInstanceID, "F1");
    EXPECT_EQ(shown[1].targetID, "Fonts_UI");
    EXPECT_FALSE(shown[0].isAsync);
    EXPECT_EQ(shown[0].sourceID, "K3Container_UINative");

    c->clearPrefPanelMetaDataVector();
    EXPECT_TRUE(c->prefPanelMetaDataVector.empty());
    c->getPrefsManager()->onShowWindow();
    // The trace was not cleared, so a count still at 2 means the second onShowWindow sent nothing.
    EXPECT_EQ(h->sent("OnShowPreferences").size(), 2u);
}

} // namespace
