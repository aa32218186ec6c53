/*
 * Holds the dispatcher's table to a fixed vocabulary from two sides. The text of
 * core/MessageHandler.cpp is scanned line by line, and the entries found there are compared with
 * the name list kept here and with the handler names derived from it. A constructed MessageHandler
 * is then asked for its size and names, which ties the scanned text to what was really compiled
 * in. The last test sends names outside the vocabulary and checks the result, the untouched reply
 * and the log line they leave behind.
 */
#include "core/MessageHandler.h"

#include "FakeHost.h"
#include "core/Log.h"
#include "core/MessageObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

// The module's inbound vocabulary, as the host and the applets send it.
const std::vector<std::string> kMessageNames = {
    "GoOffline",
    "GetLocalizedString",
    "GetPropertyValue",
    "GetOSLocale",
    "GetApplicationVersion",
    "SUUpdateSelected",
    "SUUpdateCanceled",
    "tsui.app.PingResponse",
    "PeriodicRefresh",
    "PreTSRCStartedUp",
    "onDOMReady",
    "onDOCReady",
    "InitView",
    "any.odcs.app.Launched",
    "RelaunchWorkflow",
    "Quit",
    "OnUIQuitConfirmationCancel",
    "OnUIQuitConfirmation",
    "setQuitConfirmationDone",
    "OnQuitConfirmationDone",
    "ShowReLaunchDialog",
    "OnUIRelaunchConfirmation",
    "OnUIRelaunchConfirmationCancel",
    "IsQuitEnabled",
    "EnableQuit",
    "DisableQuit",
    "ShowQuitDialog",
    "ShouldShowQuitDialog",
    "HandleGlobalSpinnerMessage",
    "OnRenderProcessTerminated",
    "UICreationFailed",
    "TSUiErrorHandler",
    "TSUiErrorInitialized",
    "relaunchWithoutConfirm",
    "repairInstallation",
    "getHelpInitialization",
    "SelfUpdateEventHandle",
    "SelfUpdateMessage",
    "DoSelfUpdate",
    "ShowUpdateDialog",
    "HandleMessagesFromSelfUpdateDeprecatedBanner",
    "UserContextData",
    "SendRepairAnalytics",
    "ShowContainerWindow",
    "ShowStatusBar",
    "HideStatusBar",
    "GetMainWindowPtr",
    "UpdateDock",
    "ChangeNotificationIcon",
    "CurrentNotificationIcon",
    "SwitchTab",
    "ShowTab",
    "ShowTabSilently",
    "ShowFileOpenDialog",
    "ShowFileOpenDialogWithData",
    "OpenAsWindow",
    "GetWindowState",
    "ShowBottomBarWithClose",
    "RemoveBottomBarWithClose",
    "EnableMainWindowToHide",
    "DisableMainWindowToHide",
    "HideWindow",
    "GetWindowSizeMode",
    "IsMenuItemWithContextEnabled",
    "ShowTrayNotificationIcon",
    "HandleSettingsClick",
    "StatusBarEventHandler",
    "ActiveContainer",
    "GetMainWindowClientViewPtr",
    "HandleTopNavDrag",
    "IsWindowVisible",
    "ApplyStageRedirectedColour",
    "ShowUserProfilePic",
    "Start24HrWorkflow",
    "HandleMessageFromAvatar",
    "ShowAlert",
    "ShowContinueOfflineBar",
    "ShowAlertWithList",
    "ShowTrayNotification",
    "SendToNotificationCenter",
    "RemoveFromNotificationCenter",
    "ShowProxyDialog",
    "ShowIdxErrorDialog",
    "ShowWaitingSpinner",
    "HideWaitingSpinner",
    "HideWaitingSpinner2",
    "ShouldEnableUR",
    "ErrorDialogAcceptClick",
    "ErrorDialogCancelClick",
    "ProxyDialogSubmitClick",
    "IsModalAlertVisible",
    "ShowAuthenticationPrompt",
    "RemoveAuthenticationPrompt",
    "CreatePreferenceWindow",
    "CreateGeneralPrefsMetaData",
    "CreateGeneralPrefsView",
    "ShowingPreferences",
    "ShowingPanelPreferences",
    "CreateIdxView",
    "CreateOXMView",
    "UpdateOXMView",
    "ShowOXMView",
    "HideOXMView",
    "DestroyIdxView",
    "CreateType3IdxView",
    "HideIdxView",
    "ShowIdxView",
    "HideType3IdxView",
    "ShowType3IdxView",
    "UpdateAccessToken",
    "GetUserProfileXml",
    "UpdateUserProfileXml",
    "SignInComplete",
    "SigningOut",
    "OXMSignInEventHandle",
    "EnableSignOut",
    "DisableSignOut",
    "EnablePreferences",
    "DisablePreferences",
    "onNetworkPreferencesResponse",
    "GetNetworkPreferences",
    "ClearPrefCache",
    "updateAlwaysUpToDateCheckBox",
    "OpenHelpLink",
    "GetPreferenceValueForKey",
    "FilesEnabled",
    "HandleMessgeFromGeneralPrefView",
    "HidePreferencesView",
    "OxmLoginSuccess",
    "FetchOxmPreferences",
    "OnOxmDriveMounted",
    "OnOxmDriveUnMounted",
    "OnFetchCredentialFound",
    "OnMountFailed",
    "OnUnMountFailed",
    "OxmUriHandlerMount",
    "OnUriHandlerFailed",
    "OnFetchCredentialsFailed",
    "OnOxmLoginScreenLoaded",
    "IsOxmLoginScreenShown",
    "FxsOxmEnabled",
    "AdminOxmPreferences",
    "FxsAutoMountEnabled",
    "FxsOxmPreferences",
    "IDXErrorRetry",
    "onSignOutClicked"
};

// Upper-cases the first letter and puts "handle" in front, so onDOMReady gives handleOnDOMReady.
// The two dotted names are spelled out because a dot can't stand in a C++ identifier; another
// dotted name would need its own line here. The name must not be empty, since substr(1) throws on
// an empty string; the scan's pattern asks for at least one character.
std::string expectedHandlerName(const std::string& name) {
    if (name == "tsui.app.PingResponse") return "handleTsuiAppPingResponse";
    if (name == "any.odcs.app.Launched") return "handleAnyOdcsAppLaunched";
    return "handle" + std::string(1, static_cast<char>(std::toupper(name[0]))) + name.substr(1);
}

// One entry as written in the source text; bound is false when the entry sits behind a comment
// marker.
struct TableLine {
    std::string name, handler;
    bool bound;
};

// Every line of the dispatcher's table, bound or still commented out.
std::vector<TableLine> tableLines() {
    // Climbs from tests/core/ to the source root, so the test needs the source tree at the path it
    // was compiled from. A file that can't be opened gives an empty list rather than an error
    // here, and the comparisons in the tests then fail.
    auto source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                  "core" / "MessageHandler.cpp";
    std::ifstream in(source);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<TableLine> lines;
    // Group 1 is the optional comment marker, group 2 the name, group 3 the handler. An entry has
    // to stand on one line with a single space after the comma; in another layout it is skipped
    // and shows up as a missing name. For example, // {"Quit", handleQuit}, is read as Quit,
    // handleQuit, not bound.
    std::regex entry(R"re(^\s*(//\s*)?\{"([^"]+)", (\w+)\},)re");
    std::string line;
    while (std::getline(text, line)) {
        std::smatch match;
        if (std::regex_search(line, match, entry)) {
            lines.push_back({match[2], match[3], !match[1].matched});
        }
    }
    return lines;
}

TEST(MessageHandlerTest, TableListsEveryNameOnceWithItsHandler) {
    ASSERT_EQ(kMessageNames.size(), 146u);
    // The set drops repeats, so an equal size proves that no name stands twice in the list above.
    ASSERT_EQ(std::set<std::string>(kMessageNames.begin(), kMessageNames.end()).size(), 146u);
    std::vector<TableLine> lines = tableLines();
    // A multiset keeps repeats, so a name entered twice in the table fails the comparison below,
    // where a plain set would hide it. Order is not compared.
    std::multiset<std::string> listed;
    size_t bound = 0;
    for (const auto& line : lines) {
        listed.insert(line.name);
        EXPECT_EQ(line.handler, expectedHandlerName(line.name)) << line.name;
        bound += line.bound ? 1 : 0;
    }
    EXPECT_EQ(listed, std::multiset<std::string>(kMessageNames.begin(), kMessageNames.end()));
    MessageHandler handler;
    // Only the live lines count towards bound, so this fails if the compiled table and the scanned
    // text disagree.
    EXPECT_EQ(handler.size(), bound);
}

// The table is complete: no name of the vocabulary is left commented out.
TEST(MessageHandlerTest, EveryNameOfTheVocabularyIsBound) {
    for (const auto& line : tableLines()) EXPECT_TRUE(line.bound) << line.name;
    MessageHandler handler;
    const std::vector<std::string> names = handler.names();
    // The loop above checks nothing if the scan comes back empty; this comparison relies on the
    // compiled table alone and still holds the test up.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              std::set<std::string>(kMessageNames.begin(), kMessageNames.end()));
}

TEST(MessageHandlerTest, UnknownNamesAreNotFound) {
    FakeHost host;
    InitializationStructure table = host.table();
    // The log function is a global, so it is pointed at this test's host for the calls below and
    // set back to null before the host goes out of scope.
    kLogMessageFnPtr = table.logMessage;
    MessageHandler handler;
    // Lookup is exact: a change of case, or the regular spelling of
    // HandleMessgeFromGeneralPrefView, must not match. "%s%n" has to stay last, because the checks
    // on the last log line expect its text.
    for (const char* name : {"", "quit", "QUIT", "HandleMessageFromGeneralPrefView", "NoSuchMessage",
                             "any.odcs.app.launched", "%s%n"}) {
        MessageObject message;
        message.message = name;
        EXPECT_EQ(handler.handle(message), "MethodNotFoundError") << name;
        // A failed lookup must leave the caller's reply as it was, not clear it.
        std::string reply = "untouched";
        EXPECT_FALSE(handler.invokeHandler(name, message, reply));
        EXPECT_EQ(reply, "untouched");
    }
    kLogMessageFnPtr = nullptr;
    ASSERT_FALSE(host.lines.empty());
    const LoggedLine& last = host.lines.back();
    EXPECT_EQ(last.level, 10);
    EXPECT_EQ(last.module, "k3containerUI");
    EXPECT_EQ(last.category, "MessageHandler");
    EXPECT_EQ(last.format, "handle ~> %s");  // the name is an argument, never the format
    EXPECT_EQ(last.text, "handle ~> %s%n");
}

} // namespace
