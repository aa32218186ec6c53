/*
 * Maps the name of an inbound message to its handler and runs that handler on a suitable thread.
 * The constructor merges two static tables into one map: the handlers by name, then the names that
 * may run on the delivering thread. A message enters through handle, which passes its name to
 * invokeHandler; that looks up the binding and either calls the handler directly or posts it to
 * the main loop and waits for the answer. The const methods here only read the map, so lookups
 * from several threads need no lock among themselves.
 */
#include "core/MessageHandler.h"

#include "core/CoreHandlers.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/ModuleLife.h"
#include "dialogs/DialogHandlers.h"
#include "preferences/PreferenceHandlers.h"
#include "platform/RunLoop.h"
#include "utils/LogText.h"
#include "window/WindowHandlers.h"
#include "workflows/WorkflowHandlers.h"

namespace {

// One row of the table. The name is compared with the message name character by character, case
// included: "setQuitConfirmationDone" is found, "SetQuitConfirmationDone" is not. A new message
// needs a row here, and also an entry in kAnyThreadHandlers if its handler may run off the main
// thread.
struct Entry {
    const char* name;
    MessageHandlerFn handler;
};

// The module's whole inbound vocabulary: 146 names, each bound to the handler
// of its workflow. A line stays commented out until its handler exists.
const Entry kHandlerTable[] = {
    // Localisation and property queries
    {"GoOffline", handleGoOffline},
    {"GetLocalizedString", handleGetLocalizedString},
    {"GetPropertyValue", handleGetPropertyValue},
    {"GetOSLocale", handleGetOSLocale},
    {"GetApplicationVersion", handleGetApplicationVersion},
    // Desktop-service supervisor
    {"SUUpdateSelected", handleSUUpdateSelected},
    {"SUUpdateCanceled", handleSUUpdateCanceled},
    {"tsui.app.PingResponse", handleTsuiAppPingResponse},
    {"PeriodicRefresh", handlePeriodicRefresh},
    // Start-up workflow
    {"PreTSRCStartedUp", handlePreTSRCStartedUp},
    // Service start and page readiness
    {"onDOMReady", handleOnDOMReady},
    {"onDOCReady", handleOnDOCReady},
    {"InitView", handleInitView},
    {"any.odcs.app.Launched", handleAnyOdcsAppLaunched},
    // Quit and relaunch
    {"RelaunchWorkflow", handleRelaunchWorkflow},
    {"Quit", handleQuit},
    {"OnUIQuitConfirmationCancel", handleOnUIQuitConfirmationCancel},
    {"OnUIQuitConfirmation", handleOnUIQuitConfirmation},
    {"setQuitConfirmationDone", handleSetQuitConfirmationDone},
    {"OnQuitConfirmationDone", handleOnQuitConfirmationDone},
    {"ShowReLaunchDialog", handleShowReLaunchDialog},
    {"OnUIRelaunchConfirmation", handleOnUIRelaunchConfirmation},
    {"OnUIRelaunchConfirmationCancel", handleOnUIRelaunchConfirmationCancel},
    {"IsQuitEnabled", handleIsQuitEnabled},
    {"EnableQuit", handleEnableQuit},
    {"DisableQuit", handleDisableQuit},
    {"ShowQuitDialog", handleShowQuitDialog},
    {"ShouldShowQuitDialog", handleShouldShowQuitDialog},
    // UI failure recovery
    {"HandleGlobalSpinnerMessage", handleHandleGlobalSpinnerMessage},
    {"OnRenderProcessTerminated", handleOnRenderProcessTerminated},
    {"UICreationFailed", handleUICreationFailed},
    {"TSUiErrorHandler", handleTSUiErrorHandler},
    {"TSUiErrorInitialized", handleTSUiErrorInitialized},
    {"relaunchWithoutConfirm", handleRelaunchWithoutConfirm},
    {"repairInstallation", handleRepairInstallation},
    {"getHelpInitialization", handleGetHelpInitialization},
    // Self-update relay
    {"SelfUpdateEventHandle", handleSelfUpdateEventHandle},
    {"SelfUpdateMessage", handleSelfUpdateMessage},
    {"DoSelfUpdate", handleDoSelfUpdate},
    {"ShowUpdateDialog", handleShowUpdateDialog},
    {"HandleMessagesFromSelfUpdateDeprecatedBanner", handleHandleMessagesFromSelfUpdateDeprecatedBanner},
    // Analytics
    {"UserContextData", handleUserContextData},
    {"SendRepairAnalytics", handleSendRepairAnalytics},
    // Container window, panels and menus (window/)
    {"ShowContainerWindow", handleShowContainerWindow},
    {"ShowStatusBar", handleShowStatusBar},
    {"HideStatusBar", handleHideStatusBar},
    {"GetMainWindowPtr", handleGetMainWindowPtr},
    {"UpdateDock", handleUpdateDock},
    {"ChangeNotificationIcon", handleChangeNotificationIcon},
    {"CurrentNotificationIcon", handleCurrentNotificationIcon},
    {"SwitchTab", handleSwitchTab},
    {"ShowTab", handleShowTab},
    {"ShowTabSilently", handleShowTabSilently},
    {"ShowFileOpenDialog", handleShowFileOpenDialog},
    {"ShowFileOpenDialogWithData", handleShowFileOpenDialogWithData},
    {"OpenAsWindow", handleOpenAsWindow},
    {"GetWindowState", handleGetWindowState},
    {"ShowBottomBarWithClose", handleShowBottomBarWithClose},
    {"RemoveBottomBarWithClose", handleRemoveBottomBarWithClose},
    {"EnableMainWindowToHide", handleEnableMainWindowToHide},
    {"DisableMainWindowToHide", handleDisableMainWindowToHide},
    {"HideWindow", handleHideWindow},
    {"GetWindowSizeMode", handleGetWindowSizeMode},
    {"IsMenuItemWithContextEnabled", handleIsMenuItemWithContextEnabled},
    {"ShowTrayNotificationIcon", handleShowTrayNotificationIcon},
    {"HandleSettingsClick", handleHandleSettingsClick},
    {"StatusBarEventHandler", handleStatusBarEventHandler},
    {"ActiveContainer", handleActiveContainer},
    {"GetMainWindowClientViewPtr", handleGetMainWindowClientViewPtr},
    {"HandleTopNavDrag", handleHandleTopNavDrag},
    {"IsWindowVisible", handleIsWindowVisible},
    {"ApplyStageRedirectedColour", handleApplyStageRedirectedColour},
    {"ShowUserProfilePic", handleShowUserProfilePic},
    {"Start24HrWorkflow", handleStart24HrWorkflow},
    {"HandleMessageFromAvatar", handleHandleMessageFromAvatar},
    // Dialogs, notifications, styles and UI kit (dialogs/)
    {"ShowAlert", handleShowAlert},
    {"ShowContinueOfflineBar", handleShowContinueOfflineBar},
    {"ShowAlertWithList", handleShowAlertWithList},
    {"ShowTrayNotification", handleShowTrayNotification},
    {"SendToNotificationCenter", handleSendToNotificationCenter},
    {"RemoveFromNotificationCenter", handleRemoveFromNotificationCenter},
    {"ShowProxyDialog", handleShowProxyDialog},
    {"ShowIdxErrorDialog", handleShowIdxErrorDialog},
    {"ShowWaitingSpinner", handleShowWaitingSpinner},
    {"HideWaitingSpinner", handleHideWaitingSpinner},
    {"HideWaitingSpinner2", handleHideWaitingSpinner2},
    {"ShouldEnableUR", handleShouldEnableUR},
    {"ErrorDialogAcceptClick", handleErrorDialogAcceptClick},
    {"ErrorDialogCancelClick", handleErrorDialogCancelClick},
    {"ProxyDialogSubmitClick", handleProxyDialogSubmitClick},
    {"IsModalAlertVisible", handleIsModalAlertVisible},
    {"ShowAuthenticationPrompt", handleShowAuthenticationPrompt},
    {"RemoveAuthenticationPrompt", handleRemoveAuthenticationPrompt},
    // Preferences, account and asset drive (preferences/)
    {"CreatePreferenceWindow", handleCreatePreferenceWindow},
    {"CreateGeneralPrefsMetaData", handleCreateGeneralPrefsMetaData},
    {"CreateGeneralPrefsView", handleCreateGeneralPrefsView},
    {"ShowingPreferences", handleShowingPreferences},
    {"ShowingPanelPreferences", handleShowingPanelPreferences},
    {"CreateIdxView", handleCreateIdxView},
    {"CreateOXMView", handleCreateOXMView},
    {"UpdateOXMView", handleUpdateOXMView},
    {"ShowOXMView", handleShowOXMView},
    {"HideOXMView", handleHideOXMView},
    {"DestroyIdxView", handleDestroyIdxView},
    {"CreateType3IdxView", handleCreateType3IdxView},
    {"HideIdxView", handleHideIdxView},
    {"ShowIdxView", handleShowIdxView},
    {"HideType3IdxView", handleHideType3IdxView},
    {"ShowType3IdxView", handleShowType3IdxView},
    {"UpdateAccessToken", handleUpdateAccessToken},
    {"GetUserProfileXml", handleGetUserProfileXml},
    {"UpdateUserProfileXml", handleUpdateUserProfileXml},
    {"SignInComplete", handleSignInComplete},
    {"SigningOut", handleSigningOut},
    {"OXMSignInEventHandle", handleOXMSignInEventHandle},
    {"EnableSignOut", handleEnableSignOut},
    {"DisableSignOut", handleDisableSignOut},
    {"EnablePreferences", handleEnablePreferences},
    {"DisablePreferences", handleDisablePreferences},
    {"onNetworkPreferencesResponse", handleOnNetworkPreferencesResponse},
    {"GetNetworkPreferences", handleGetNetworkPreferences},
    {"ClearPrefCache", handleClearPrefCache},
    {"updateAlwaysUpToDateCheckBox", handleUpdateAlwaysUpToDateCheckBox},
    {"OpenHelpLink", handleOpenHelpLink},
    {"GetPreferenceValueForKey", handleGetPreferenceValueForKey},
    {"FilesEnabled", handleFilesEnabled},
    {"HandleMessgeFromGeneralPrefView", handleHandleMessgeFromGeneralPrefView},
    {"HidePreferencesView", handleHidePreferencesView},
    {"OxmLoginSuccess", handleOxmLoginSuccess},
    {"FetchOxmPreferences", handleFetchOxmPreferences},
    {"OnOxmDriveMounted", handleOnOxmDriveMounted},
    {"OnOxmDriveUnMounted", handleOnOxmDriveUnMounted},
    {"OnFetchCredentialFound", handleOnFetchCredentialFound},
    {"OnMountFailed", handleOnMountFailed},
    {"OnUnMountFailed", handleOnUnMountFailed},
    {"OxmUriHandlerMount", handleOxmUriHandlerMount},
    {"OnUriHandlerFailed", handleOnUriHandlerFailed},
    {"OnFetchCredentialsFailed", handleOnFetchCredentialsFailed},
    {"OnOxmLoginScreenLoaded", handleOnOxmLoginScreenLoaded},
    {"IsOxmLoginScreenShown", handleIsOxmLoginScreenShown},
    {"FxsOxmEnabled", handleFxsOxmEnabled},
    {"AdminOxmPreferences", handleAdminOxmPreferences},
    {"FxsAutoMountEnabled", handleFxsAutoMountEnabled},
    {"FxsOxmPreferences", handleFxsOxmPreferences},
    {"IDXErrorRetry", handleIDXErrorRetry},
    {"onSignOutClicked", handleOnSignOutClicked},
    {nullptr, nullptr},  // end of the table (keeps it non-empty)
};

// The handlers that may run on whichever thread delivers them: the two
// broadcasts that the start-up registers for delivery off the main thread,
// and the queries and notices that the host and the sibling applets send from
// their own threads. Each posts what window-system work it has to the main
// loop. Every other handler drives windows, alerts and menus directly, so a
// delivery off the main thread runs it there while the delivering thread waits.
const char* const kAnyThreadHandlers[] = {
    "any.odcs.app.Launched",
    "tsui.app.PingResponse",
    "PeriodicRefresh",
    "GetOSLocale",
    "GetApplicationVersion",
    "GetLocalizedString",
    "GetPropertyValue",
    "SignInComplete",
    "UpdateAccessToken",
    "GetUserProfileXml",
    "SigningOut",
    "HandleMessagesFromSelfUpdateDeprecatedBanner",
    "onNetworkPreferencesResponse",
    "GetNetworkPreferences",
};

} // namespace

// Works in two passes, and their order matters: the second only changes bindings that the first
// has made. After it, "PeriodicRefresh" has mainThread false, while "HideWindow", which is missing
// from the second list, keeps true.
MessageHandler::MessageHandler() {
    for (const Entry& entry : kHandlerTable) {
        // Skips the closing row, whose null name cannot be made into a string key.
        if (entry.name) {
            // Main thread is the starting value, so a handler left out of the second list costs a
            // delivering thread some waiting but does not touch windows from the wrong thread. If
            // two rows carried the same name, the later one would replace the earlier without
            // notice.
            handlerMap[entry.name] = Binding{entry.handler, true};
        }
    }
    for (const char* name : kAnyThreadHandlers) {
        // Looked up with find because operator[] would insert an entry without a handler for a
        // name that is not in the table, and size and names would then report it. A misspelt name
        // in the list therefore changes nothing, and the handler it was meant for stays bound to
        // the main thread.
        auto found = handlerMap.find(name);
        if (found != handlerMap.end()) found->second.mainThread = false;
    }
}

MessageHandler::~MessageHandler() = default;

// Keeps an unknown message apart from a handler with nothing to say: a name outside the table is
// answered "MethodNotFoundError", while "GetLocalizedString" without a key is found and answered
// "". The name is logged before the lookup, so unknown messages show up in the trace as well.
std::string MessageHandler::handle(const MessageObject& message) const {
    K3Log(kK3Trace, "MessageHandler", "handle ~> %s", logSafe(message.message));
    std::string reply;
    if (!invokeHandler(message.message, message, reply)) {
        return "MethodNotFoundError";
    }
    return reply;
}

// The name alone selects the handler, and the record is passed on unchanged. Returns false, with
// reply untouched, only when no handler is bound to the name; true says that the handler ran, not
// that it succeeded, and reply may then be empty.
bool MessageHandler::invokeHandler(const std::string& name, const MessageObject& message,
                                   std::string& reply) const {
    auto found = handlerMap.find(name);
    // An entry with a null handler is treated like an unknown name, since it could not be called.
    if (found == handlerMap.end() || !found->second.handler) {
        return false;
    }
    // A copy, so nothing below refers to the map entry while the handler runs, which can take as
    // long as a modal session.
    const Binding binding = found->second;
    k3platform::RunLoop& loop = k3platform::RunLoop::main();
    // Each of the three tests is needed. A handler free to run on any thread gains nothing from
    // the detour, a loop that is not bound is given no work to wait for, and the loop's own thread
    // would wait for a task that only it can run. So with a bound loop, "Quit" from a worker
    // thread is posted, whereas "Quit" from the loop thread and "GetOSLocale" from the worker are
    // called directly.
    if (binding.mainThread && loop.isBound() && !loop.isLoopThread()) {
        // A modal session it opens runs there too; the host serves its main
        // loop while this thread waits.
        std::string answer;
        // Capturing by reference depends on the wait: message, binding and answer belong to this
        // call and must outlive the task. A post that returned at once would leave the task with
        // dangling references. The delivering thread must also hold no lock that the handler
        // needs, or both threads would wait for each other.
        loop.postAndWait([&] {
            // The delivering thread's call: a finalize made in here waits for it.
            ModuleLife::Inside inside;
            answer = binding.handler(message);
        });
        // Written by the delivering thread once the wait is over; until then the task fills only
        // the local answer.
        reply = std::move(answer);
        return true;
    }
    // Runs on the delivering thread. An exception from the handler is not caught here and leaves
    // through handle to the caller.
    reply = binding.handler(message);
    return true;
}

// Reports how the name is bound, not where a given call will run: without a bound loop, even a
// main-thread handler runs on the delivering thread. False is ambiguous, as it is the answer both
// for "PeriodicRefresh", which may run anywhere, and for a name that is not in the table.
bool MessageHandler::runsOnMainThread(const std::string& name) const {
    auto found = handlerMap.find(name);
    return found != handlerMap.end() && found->second.mainThread;
}

// Counts distinct names: the closing row is not included, and rows sharing a name would count
// once.
size_t MessageHandler::size() const { return handlerMap.size(); }

// Returns copies in the map's own iteration order, which need not be the order of the table, so a
// caller that compares lists should not rely on table order.
std::vector<std::string> MessageHandler::names() const {
    std::vector<std::string> out;
    out.reserve(handlerMap.size());
    for (const auto& [name, binding] : handlerMap) out.push_back(name);
    return out;
}
