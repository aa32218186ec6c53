// Quit and relaunch: the quit-disable counter, the confirmations that a user
// sees once (remembered per user in the general preferences), the teardown in
// its fixed order, and the hand-over of a relaunch to the business-logic applet.
//
// The confirmations are modal: showAlertModalDialog returns only when the user
// has answered, and a message delivered meanwhile (a second "Quit") arrives
// re-entrantly from the nested modal loop.
#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/FontManager.h"
#include "core/LocManager.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/PrefsManagerWrapper.h"
#include "dialogs/AlertWithListData.h"
#include "dialogs/ErrorListDialogManager.h"
#include "platform/ModalSession.h"
#include "preferences/PreferenceManager.h"
#include "preferences/UserProfileData.h"
#include "utils/BrennEvents.h"
#include "utils/LogText.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"
#include "workflows/ServiceStart.h"
#include "workflows/WorkflowHandlers.h"

namespace {
// Decides whether a quit or relaunch request may go ahead, asks the user where needed and then
// carries it out. A quit enters at handleQuit, which either goes straight to
// handleOnUIQuitConfirmation or opens an alert whose action message names that handler, where the
// teardown runs. A relaunch follows the same pattern but ends by telling the business-logic applet
// instead of tearing anything down. The progress of both is held in ApplicationContext flags
// shared by the handlers, and a dialog's flag must be set before its alert opens.
constexpr const char* kCategory = "MessageHandler";
constexpr const char* kQuitShownToUser = "quitShownToUser";
constexpr const char* kRelaunchShownToUser = "relaunchShownToUser";

// A profile object alone is not enough: without an email nobody counts as signed in, so nothing is
// asked and no answer is remembered.
bool userPresent(ApplicationContext* context) {
    return context->userProfile && !context->userProfile->snapshot().Email.empty();
}

// The pointer is borrowed from the preference manager's m_generalPrefs; null when either the
// manager or that store is absent.
PrefsManagerWrapper* generalPrefs(ApplicationContext* context) {
    PreferenceManager* prefs = context->getPrefsManager();
    return prefs ? prefs->m_generalPrefs.get() : nullptr;
}

// The per-user preference; "" when there is no store to ask.
std::string readShownFlag(ApplicationContext* context, const char* key) {
    std::string value;
    if (PrefsManagerWrapper* prefs = generalPrefs(context)) prefs->getValue(key, "0", value, false);
    return value;
}

// Without a store the answer is dropped silently, so the same confirmation comes up again next
// time.
void writeShownFlag(ApplicationContext* context, const char* key) {
    if (PrefsManagerWrapper* prefs = generalPrefs(context)) prefs->setValue(key, "1", true, false);
}

void hideMainWindow(ApplicationContext* context) {
    if (UIContainerMainWindow* window = context->getMainWindow()) window->hideMainWindow();
}

// A confirmation of the module itself: critical style, answered on the main thread.
AlertWithListData confirmationAlert(const char* heading, const char* ok, const char* cancel,
                                    const char* onActionMessage) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    LocManager* loc = context->getLocManager();
    AlertWithListData alert;
    alert.iconType = AlertWithListData::AlertWithListIconType::Confirmation;
    alert.heading = loc->getLocalizedData(heading);
    alert.okText = loc->getLocalizedData(ok);
    alert.cancelText = loc->getLocalizedData(cancel);
    alert.onActionMessage = onActionMessage;
    alert.sendViaMainThread = true;
    // The module names itself as the alert's client, unlike showUpdateDialog, which names the
    // business-logic applet.
    alert.client.id = "K3Container_UINative";
    alert.client.version = "1.0";
    alert.client.instanceId = context->getExternalGateway()->getAppletInstanceID();
    return alert;
}

void showModal(AlertWithListData& alert) {
    if (ErrorListDialogManager* queue = ApplicationContext::GetInstance()->getErrorListDialogManager())
        queue->showAlertModalDialog(alert);
}

void sendRelaunchConfirmationDone() {
    ApplicationContext::GetInstance()->getContainerBL().sendMessageToBL("RelaunchConfirmationDone", "", true);
}

// "true" when either noQuitDialog element of the payload says so.
bool noQuitDialogRequested(const std::string& xmlData) {
    // A payload that does not parse counts as no request, so the confirmation can still appear.
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xmlData)) return false;
    std::string value = "false";
    // The second path is read only when the first query fails: a command-line "false" wins over a
    // "true" under data. Only the exact text "true" counts.
    if (!parser.stringValueForXQuery("//CommandLineArguments/noQuitDialog", value))
        parser.stringValueForXQuery("//data/noQuitDialog", value);
    return value == "true";
}
} // namespace

std::string handleQuit(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "Quit Initiated");
    ApplicationContext* context = ApplicationContext::GetInstance();
    if (!context->quitEnabled()) {
        K3Log(kK3Info, kCategory, "Quit functionality is currently disabled ");
        return "false";
    }
    // Tested before quitInProgress because both flags are set while the dialog opened below is up.
    // A second Quit arriving from the modal loop then gets "false" (not decided yet), whereas one
    // arriving during the teardown gets "true".
    if (context->quitDialogShown) {
        K3Log(kK3Info, kCategory, "Received Quit message when Quit dialog is shown - Message dropped ");
        return "false";
    }
    if (context->quitInProgress) {
        K3Log(kK3Info, kCategory, "Received Quit message when Quit is already in progress - Message dropped ");
        return "true";
    }
    // Set before anything that can run a nested loop, so a re-entrant Quit is dropped by the
    // checks above.
    context->quitInProgress = true;
    if (noQuitDialogRequested(message.xmlData)) return handleOnUIQuitConfirmation(message);
    if (handleShouldShowQuitDialog(message) == "true") {
        // Returns after the user has answered, but the answer travels as the alert's own message.
        // The result is therefore "false" even when the user agreed; handleOnUIQuitConfirmation
        // does the quitting.
        handleShowQuitDialog(message);
        return "false";
    }
    return handleOnUIQuitConfirmation(message);
}

std::string handleOnUIQuitConfirmation(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "Inside: OnUIQuitConfirmation");
    ApplicationContext* context = ApplicationContext::GetInstance();
    hideMainWindow(context);
    // Repeated here because this handler can also be reached by its own message, without
    // handleQuit having set the flag.
    context->quitInProgress = true;
    // The flag first: the service monitor reads it when the event wakes it.
    context->shuttingDown = true;
    if (context->serviceMonitorEvent) BrennUtils::EventUtils::SetEvnt(context->serviceMonitorEvent);
    // Must come before the flag is cleared below: quitDialogShown tells a quit the user confirmed
    // from one that skipped the dialog, and only the former is remembered.
    if (context->quitDialogShown && userPresent(context)) writeShownFlag(context, kQuitShownToUser);
    context->quitDialogShown = false;
    if (FontManager* fonts = context->getFontManager()) fonts->removeProcessFonts();
    sendAppletUnRegistration();
    K3Log(kK3Info, kCategory, "UI Quit Confirmed. So releasing all the blocking threads");
    // Requests still blocked in the core are released before it is told of the shutdown.
    context->sendSyncMessageToCore("ReleaseWaitingRequests", "", false, false);
    context->sendSyncMessageToCore("ShuttingDown", "<undefined/>", false, false);

    // Stays false when the payload does not parse or has no quit element, so an ordinary quit does
    // ask the window to quit.
    bool alreadyTerminating = false;
    BrennUtils::XMLParser parser;
    std::string quit;
    if (parser.initWithXMLString(message.xmlData) && parser.stringValueForXQuery("/data/quit", quit))
        alreadyTerminating = quit == "applicationShouldTerminate";
    UIContainerMainWindow* window = context->getMainWindow();
    if (window) window->showTrayNotificationIcon(false);
    // The application's own termination asked for this teardown: no second request.
    if (window && !alreadyTerminating) window->quit(message.xmlData);
    return "true";
}

// Clears both flags so that the next Quit starts afresh. No preference is written, so a user who
// declined is asked again.
std::string handleOnUIQuitConfirmationCancel(const MessageObject&) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    context->quitInProgress = false;
    context->quitDialogShown = false;
    return "true";
}

std::string handleSetQuitConfirmationDone(const MessageObject&) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    // Only the quit confirmation is answered: ending its session with the first
    // button's code lets the alert's own display send the answer, once.
    ErrorListDialogManager* queue = context->getErrorListDialogManager();
    // The tests short-circuit: the modal session is touched only when the quit dialog is up and a
    // dialog manager exists. This handler does no teardown itself.
    if (!context->quitDialogShown || !queue ||
        !queue->stopModalAlert("OnUIQuitConfirmation", k3platform::kAlertFirstButtonReturn))
        K3Log(kK3Warning, kCategory, "setQuitConfirmationDone: the quit confirmation is not showing");
    return "";
}

// Ends the service supervision only: the flag stops new recoveries and the event wakes the monitor
// thread from its wait. Window, fonts and preferences are left alone.
std::string handleOnQuitConfirmationDone(const MessageObject&) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    context->shuttingDown = true;
    if (context->serviceMonitorEvent) BrennUtils::EventUtils::SetEvnt(context->serviceMonitorEvent);
    return "true";
}

std::string handleShowQuitDialog(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside: ShowQuitDialog");
    ApplicationContext* context = ApplicationContext::GetInstance();
    if (context->quitDialogShown) return "false";
    AlertWithListData alert = confirmationAlert("$$$/TSRC/QuitConfirmationMini", "$$$/TSRC/Quit", "$$$/TSRC/DontQuit",
                                                "OnUIQuitConfirmation");
    // Set before the modal call, which blocks: a Quit delivered meanwhile must find it, and
    // handleSetQuitConfirmationDone accepts an answer only while it is set.
    context->quitDialogShown = true;
    showModal(alert);
    // Reports that the dialog was put up, not what the user chose.
    return "true";
}

std::string handleShouldShowQuitDialog(const MessageObject&) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    if (!userPresent(context)) return "false";
    // Anything but "1" asks. With no store the flag reads "", so a signed-in user sees the dialog.
    return readShownFlag(context, kQuitShownToUser) == "1" ? "false" : "true";
}

std::string handleIsQuitEnabled(const MessageObject&) {
    return ApplicationContext::GetInstance()->quitEnabled() ? "true" : "false";
}

std::string handleEnableQuit(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "EnableQuit...%s", logSafe(message.sourceID));
    // Takes back one DisableQuit. It is a count, not a switch: after two disables and one enable,
    // one hold remains. simulateServiceStart lowers the same count when the service was already
    // running.
    ApplicationContext::GetInstance()->quitDisableCount.fetch_sub(1);
    return "true";
}

std::string handleDisableQuit(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "DisableQuit...%s", logSafe(message.sourceID));
    ApplicationContext::GetInstance()->quitDisableCount.fetch_add(1);
    return "true";
}

std::string handleShowReLaunchDialog(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside: ShowReLaunchDialog");
    ApplicationContext* context = ApplicationContext::GetInstance();
    // The refusals come before the shortcuts that relaunch without asking, so a disabled quit or
    // sign-out also holds back a relaunch that needs no confirmation. A refused trigger is
    // dropped, not queued.
    if (context->relaunchDialogShown) {
        K3Log(kK3Info, kCategory, "Received Relaunch message when Relaunch dialog is shown - Message dropped ");
        return "false";
    }
    if (!context->quitEnabled()) {
        K3Log(kK3Warning, kCategory, "Quit is not enabled So Ignoring Relaunch Trigger");
        return "false";
    }
    if (context->signOutDisabled) {
        K3Log(kK3Warning, kCategory, "Signout is disabled.Ignoring Relaunch Trigger");
        return "false";
    }
    if (!userPresent(context)) {
        K3Log(kK3Info, kCategory, "User Profile is not there, so not showing Relaunch Dialog. Relaunching...");
        sendRelaunchConfirmationDone();
        return "true";
    }
    // The user has agreed to a relaunch before, so the applet is told at once, as if the dialog
    // had just been confirmed.
    if (readShownFlag(context, kRelaunchShownToUser) == "1") {
        sendRelaunchConfirmationDone();
        return "true";
    }
    AlertWithListData alert = confirmationAlert("$$$/TSRC/RelaunchConfirmation", "$$$/TSRC/Relaunch",
                                                "$$$/TSRC/DontRelaunch", "OnUIRelaunchConfirmation");
    // Set before the blocking call so that a trigger arriving from the modal loop is dropped by
    // the first check.
    context->relaunchDialogShown = true;
    showModal(alert);
    return "true";
}

std::string handleOnUIRelaunchConfirmation(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside: OnUIRelaunchConfirmation");
    ApplicationContext* context = ApplicationContext::GetInstance();
    hideMainWindow(context);
    // Runs only on agreement; the cancel handler writes nothing, so a declined relaunch is asked
    // about again.
    if (userPresent(context)) writeShownFlag(context, kRelaunchShownToUser);
    context->relaunchDialogShown = false;
    sendRelaunchConfirmationDone();
    return "true";
}

std::string handleOnUIRelaunchConfirmationCancel(const MessageObject&) {
    ApplicationContext::GetInstance()->relaunchDialogShown = false;
    return "true";
}

std::string handleRelaunchWorkflow(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "RelaunchWorkflow Enter");
    ApplicationContext* context = ApplicationContext::GetInstance();
    // Stored before the message is forwarded, so whoever reads the command line as a result of it
    // finds the new one. The service launch and the monitor's "OnUILaunch" take their arguments
    // from such stored XML.
    context->setCommandLineXml(message.xmlData);
    MessageObject copy = message;
    context->getContainerBL().sendMessageToContainerBL(copy);
    return "";
}
