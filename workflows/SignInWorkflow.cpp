// Sign-in and sign-out. The business-logic applet owns the sign-in; the module
// keeps the profile it hands over, and does its own part once the user is
// signed in (preferences, the main web view, the asset drive, a broadcast to
// every listener) and when the user signs out (back to the state before).
//
// Tokens travel in the profile exchange and in the signed-in broadcast, which
// its listeners rely on; none of these payloads is ever logged.
#include "core/ApplicationContext.h"
#include "core/CmdCntrClient.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/PersonGuid.h"
#include "core/SenderRule.h"
#include "dialogs/NotificationIconData.h"
#include "platform/Timer.h"
#include "preferences/PreferenceHandlers.h"
#include "preferences/PreferenceManager.h"
#include "preferences/UserProfileData.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIEnvelope.h"
#include "window/UIManager.h"
#include "workflows/SelfUpdateRelay.h"
#include "workflows/ServiceStart.h"
#include "workflows/WorkflowHandlers.h"

namespace {

constexpr const char* kCategory = "MessageHandler";

// Fetches the profile from the business-logic applet and keeps it; a failed
// fetch leaves the profile as it was. Returns what the applet answered.
std::string refreshProfile() {
    const std::string xml = getUserProfileXmlFromBL();
    if (UserProfileData* profile = ApplicationContext::GetInstance()->getUserProfile()) {
        profile->setProfileDataFromUI(xml);
    }
    return xml;
}

void sendPersonGuids() {
    UserProfileData* profile = ApplicationContext::GetInstance()->getUserProfile();
    if (!profile) return;
    const UserProfileFields fields = profile->snapshot();
    setPersonGuidInCoreExt("K3Prefs_CoreExt", fields.UserGuid, false);
    setPersonGuidInCoreExt("Analytics_CoreExt", fields.UserID, true);
}

// The host's command line with noQuitDialog "true" added to its root, so that
// the quit asks nobody. A command line that is gone (signed out since) or does
// not parse still gives a quit without the dialog: the module is hidden.
std::string quitWithoutDialogPayload(const std::string& commandLineXml) {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    std::string payload;
    if (parser.initWithXMLString(commandLineXml) && parser.getRootNode(root) &&
        parser.addChildToNode("noQuitDialog", "true", root) && parser.getXMLString(payload)) {
        return payload;
    }
    return UIEnvelope::element("CommandLineArguments", {{"noQuitDialog", "true"}});
}

void sendSignOutAvailability(bool enabled) {
    UIManager* ui = UIManager::GetInstance();
    const std::string name = enabled ? "EnableSignOut" : "DisableSignOut";
    ui->sendMessageToUI("ManageGeneralPreferences", UIEnvelope::element("data", {{"messageName", name}}), true);
    if (ApplicationContext::GetInstance()->avatarFeatureEnabled) {
        ui->sendMessageToUI("EnableDisableSignOut",
                            UIEnvelope::element("config", {{"isSignOutEnable", enabled ? "true" : "false"}}), true);
    }
}

} // namespace

std::string handleGetUserProfileXml(const MessageObject&) {
    std::string xml;
    UserProfileData* profile = ApplicationContext::GetInstance()->getUserProfile();
    if (!profile || !profile->getProfileData(xml, nullptr)) return "";
    return xml;
}

std::string handleUpdateAccessToken(const MessageObject&) {
    refreshProfile();
    return "Success";
}

std::string handleUpdateUserProfileXml(const MessageObject&) {
    const std::string xml = refreshProfile();
    sendPersonGuids();
    return xml;
}

std::string handleSignInComplete(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "LoadTimeLogs : Received SignInComplete...");
    ApplicationContext* context = ApplicationContext::GetInstance();
    // Whoever sends it becomes the business-logic applet's address, where the
    // profile is fetched and the proxy credentials go: only that applet may.
    if (!acceptedFrom(message, {senders::kBusinessLogic})) return "<undefined/>";
    if (context->shuttingDown) {
        K3Log(kK3Warning, kCategory, "LoadTimeLogs : Received SignInComplete but QuitConfirmationDone so returning...");
        return "<undefined/>";
    }
    if (context->headlessMode) {
        K3Log(kK3Warning, kCategory, "LoadTimeLogs : Received SignInComplete but Mode is Hidden. Sending Quit message...");
        MessageObject quit;
        quit.xmlData = quitWithoutDialogPayload(context->getCommandLineXml());
        // The quit hides the window and removes the status item: main-thread work.
        k3platform::performOnMainThread([&quit] { handleQuit(quit); }, true);
        return "<undefined/>";
    }

    ContainerBL bl = context->getContainerBL();
    if (!message.sourceID.empty()) bl.appletID = message.sourceID;
    if (!message.sourceVersion.empty()) bl.appletVersion = message.sourceVersion;
    if (!message.sourceInstanceID.empty()) bl.appletInstanceID = message.sourceInstanceID;
    context->setContainerBL(bl);

    refreshProfile();
    sendPersonGuids();

    K3Log(kK3Trace, kCategory, "LoadTimeLogs : Inside SignInComplete, Loading Preferences...");
    PreferenceManager* prefs = context->getPrefsManager();
    if (prefs) prefs->loadPreferences();
    K3Log(kK3Trace, kCategory, "LoadTimeLogs : Inside SignInComplete, Preferences Loaded...");

    if (context->avatarFeatureEnabled) {
        context->getContainerBL().sendMessageToBL("ShowUserProfilePic", "", true);
    }

    // While the service's start waits for the page, onDOCReady does the view work.
    if (!startedUpPending) {
        UIManager* ui = UIManager::GetInstance();
        if (ui->m_isViewCreated) {
            K3Log(kK3Info, kCategory, "LoadTimeLogs : Inside SignInComplete, Doing InitView ...");
            // A waiting update replaces the application; the view stays as it is.
            if (!isSelfUpdateAvailable()) ui->initView(true);
        } else {
            K3Log(kK3Warning, kCategory, "LoadTimeLogs : Inside SignInComplete, Doing InitView ...");
            ui->createView(true);
        }
    }

    context->signInComplete = true;

    const int mounted = prefs ? prefs->tryAutomount() : 0;
    K3Log(kK3Trace, kCategory, "TryAutomount result %d", mounted);

    if (!context->cmdCntrClient) {
        // Only the start-up workflow makes the command-centre client.
        K3Log(kK3Warning, kCategory, "SignInComplete before start-up: no signed-in broadcast");
        return "<undefined/>";
    }
    UserProfileFields fields;
    if (UserProfileData* profile = context->getUserProfile()) fields = profile->snapshot();
    const std::string broadcast = UIEnvelope::element("message", {{"status", "success"},
                                                                  {"type", "any.tsrc.app.SignedIn"},
                                                                  {"name", fields.Name},
                                                                  {"email", fields.Email},
                                                                  {"userid", fields.UserID},
                                                                  {"accesstoken", fields.AccessToken}});
    // Its listeners need the token; no log shows the record.
    context->cmdCntrClient->sendBroadcastMessage("any.tsrc.app.SignedIn", broadcast, false);
    return "<undefined/>";
}

std::string handleSigningOut(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "Inside: SigningOut");
    // Only the business-logic applet, which owns the sign-in, signs the user out.
    if (!acceptedFrom(message, {senders::kBusinessLogic})) return "<undefined/>";
    ApplicationContext* context = ApplicationContext::GetInstance();
    context->sendSyncMessageToCore("SignOutComplete", "", false, false);
    context->setCommandLineXml("");
    context->signInComplete = false;
    if (UserProfileData* profile = context->getUserProfile()) profile->clear();
    // The business-logic applet may sign out from a thread of its own: the list
    // alert and the status item change on the main thread, before the reply.
    UIContainerMainWindow* window = context->getMainWindow();
    if (window) k3platform::performOnMainThread([window] { window->hideListAlert(); }, true);
    UIManager* ui = UIManager::GetInstance();
    ui->sendMessageToUI("HideUserProfilePic", "", true);
    context->sendMessageToProcessExe("RemoveAllFromNotificationCenter", "", false, false);
    ui->m_isViewCreated = false;
    if (window) {
        k3platform::performOnMainThread([window] {
            NotificationIconData offline;
            offline.iconType = NotificationIconData::NotificationIconType::Offline;
            offline.showCount = false;
            offline.count = 0;
            window->changeNotificationIcon(offline);
        }, true);
    }
    // A signed-out module recreates no web view after a failure.
    context->viewRecreateBudget = 0;
    return "<undefined/>";
}

std::string handleEnableSignOut(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside: EnableSignOut");
    ApplicationContext::GetInstance()->signOutDisabled = false;
    sendSignOutAvailability(true);
    return "true";
}

std::string handleDisableSignOut(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside: DisableSignOut");
    ApplicationContext::GetInstance()->signOutDisabled = true;
    sendSignOutAvailability(false);
    return "true";
}

std::string handleIDXErrorRetry(const MessageObject& message) {
    MessageObject retry(message);
    return ApplicationContext::GetInstance()->getContainerBL().sendMessageToContainerBL(retry);
}
