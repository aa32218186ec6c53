// The module's answers when its web UI fails: a renderer that ended, a view
// that could not be made, a script error (the local error page and its
// buttons), and the slow-load screen's buttons.
#include "core/AnalyticsWorkflow.h"
#include "core/ApplicationContext.h"
#include "core/DisplayData.h"
#include "core/ExternalGateway.h"
#include "core/LocManager.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "preferences/UserProfileData.h"
#include "utils/FileUtils.h"
#include "utils/LogText.h"
#include "utils/NativeCriticalSection.h"
#include "utils/ProcessUtils.h"
#include "utils/XMLParser.h"
#include "window/UIManager.h"
#include "workflows/WorkflowHandlers.h"

namespace {
// Serialises "UICreationFailed" across threads; held across the pause and the self-send.
BrennUtils::NativeCriticalSection uiReCreateCriticalSection("TSRC.LOCK.UIRECREATE.ID");
constexpr const char* kCategory = "MessageHandler";
// Slept between destroying the view and asking for a new one. As the lock is held meanwhile, a
// second failure report waits at least this long before it can try again.
constexpr k3platform::Milliseconds kRecreatePause{300};

// A record to this module itself, synchronous, on the main thread.
MessageObject selfRecord(const std::string& message, const std::string& xmlData) {
    // The record goes through the gateway instead of a direct handler call, because the failure
    // may be reported on another thread while the view has to be made on the main one.
    MessageObject record;
    record.targetType = "Applet";
    record.targetID = "K3Container_UINative";
    record.targetVersion = "1.0";
    record.message = message;
    record.xmlData = xmlData;
    record.mainThread = true;
    return record;
}

void sendDelayClick(const char* source) {
    Analytics::TRKEvent event;
    event.eventCode = "TSRC_DELAY_MSG_CLICK";
    event.addEventAttribute("TSRC_DELAY_MSG_CLICK_SOURCE", source);
    sendAnalyticsForRook(event);
}
} // namespace

// Answers "1" when the end of the renderer was dealt with and "0" when the desktop service is not
// running, in which case no view is made. The page counts as not ready from the first step on,
// whichever way the method returns.
std::string handleOnRenderProcessTerminated(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "Inside OnRenderProcessTerminated");
    ApplicationContext* context = ApplicationContext::GetInstance();
    UIManager* ui = UIManager::GetInstance();
    ui->m_isDOCReady = false;
    // A true result means that the signal has been handled there, so neither a new view nor a
    // message to the business-logic applet follows.
    if (context->handleCEFHelperTerminateSignal()) return "1";
    if (BrennUtils::ProcessUtils::GetUserProcessInstancesCount("Orbel Desktop Service", false) <= 0) return "0";

    std::string isReload;
    if (!message.xmlData.empty()) {
        BrennUtils::XMLParser parser;
        if (parser.initWithXMLString(message.xmlData)) parser.stringValueForXQuery("//isReload", isReload);
    }
    // Only an explicit "false" turns the reload off. A record without payload, or one that does
    // not parse, leaves isReload empty and gives createView(true); the record from
    // handleUICreationFailed carries "false" and gives createView(false).
    ui->createView(isReload != "false");

    ContainerBL bl = context->getContainerBL();
    bl.sendMessageToBL("OnRenderProcessTerminated", "", false);
    // An empty access token is taken as nobody being signed in, so no picture is asked for.
    if (context->avatarFeatureEnabled && context->userProfile && !context->userProfile->snapshot().AccessToken.empty())
        bl.sendMessageToBL("ShowUserProfilePic", "", true);
    return "1";
}

// Each failure report spends one unit of the budget on a new attempt. Once the budget is 0 the
// view is left alone, which ends a loop of failing views; the answer is "true" either way.
std::string handleUICreationFailed(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside UICreationFailed");
    BrennUtils::AutoAcquireCriticalSection guard(uiReCreateCriticalSection);
    // Taken whole, so a sign-out that zeroes the budget meanwhile is not undone.
    std::atomic<int>& viewRecreateBudget = ApplicationContext::GetInstance()->viewRecreateBudget;
    int budget = viewRecreateBudget.load();
    // A failed exchange loads the current value into budget, and the loop tests it again. Starting
    // from 3, success stores 2 and leaves the local value at 3. If a sign-out stores 0 after the
    // load, the exchange fails, budget becomes 0 and the loop ends without a recreation.
    while (budget > 0 && !viewRecreateBudget.compare_exchange_weak(budget, budget - 1)) {
    }
    // The local value is the one before the decrement, so the last unit, going from 1 to 0, still
    // buys an attempt.
    if (budget > 0) {
        UIManager::GetInstance()->destroyView();
        k3platform::Clock::sleepFor(kRecreatePause);
        // This leads to handleOnRenderProcessTerminated, which makes the view again if the desktop
        // service is running.
        MessageObject again = selfRecord("OnRenderProcessTerminated", "<isReload>false</isReload>");
        ApplicationContext::GetInstance()->getExternalGateway()->sendMessage(again);
    }
    return "true";
}

// Replaces the failed page by the local error page. That page reports back once it is loaded, and
// handleTSUiErrorInitialized then supplies its texts and buttons.
std::string handleTSUiErrorHandler(const MessageObject& message) {
    K3Log(kK3Error, kCategory, "Got error in Javascript in UI: %s", logSafe(message.xmlData));
    std::string path;
    BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kProductUtilitiesDir, path);
    for (const char* component : {"TSR", "resource", "UICore", "error.html"})
        BrennUtils::FileUtils::AppendPath(path, component);
    // A valid file URL: the path percent-encoded (it holds a blank) after "file://".
    const std::string url = k3platform::Workspace::fileURL(path);

    BrennUtils::XMLParser document;
    ODNode root = nullptr;
    std::string xml;
    if (document.initWithXMLString("<xmldata></xmldata>") && document.getRootNode(root)) {
        // The instance ID of this module goes with the address in the same document. If the
        // document cannot be built, changeURL is still sent, with an empty payload.
        document.addChildToNode("guid", ApplicationContext::GetInstance()->getExternalGateway()->getAppletInstanceID(),
                                root);
        document.addChildToNode("url", url, root);
        document.getXMLString(xml);
    }
    UIManager::GetInstance()->sendMessageToUI("changeURL", xml, true);
    return "true";
}

std::string handleTSUiErrorInitialized(const MessageObject&) {
    K3Log(kK3Trace, kCategory, "Initialized Error View");
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    BrennUtils::XMLParser document;
    ODNode root = nullptr;
    std::string xml;
    if (document.initWithXMLString("<data/>") && document.getRootNode(root)) {
        document.addChildToNode("title", loc->getLocalizedData("$$$/TSRC/ErrorScreen/Initilization/Title"), root);
        document.addChildToNode("primarybutton",
                                loc->getLocalizedData("$$$/TSRC/ErrorScreen/Initilization/PrimaryButton"), root);
        // Titles and button texts are localized, but the action names are fixed identifiers and
        // must not be translated.
        document.addChildToNode("primarybuttonaction", "relaunchWithoutConfirm", root);
        document.addChildToNode("secondarybutton",
                                loc->getLocalizedData("$$$/TSRC/ErrorScreen/Initilization/SecondaryButton"), root);
        document.addChildToNode("secondarybuttonaction", "getHelpInitialization", root);
        document.getXMLString(xml);
    }
    UIManager::GetInstance()->sendMessageToUI("ErrorConfig", xml, false);
    return "";
}

std::string handleRelaunchWithoutConfirm(const MessageObject&) {
    // Reports the confirmation as already given, so no dialog is shown, unlike the Relaunch button
    // of the slow-load screen, which goes through handleShowReLaunchDialog.
    ApplicationContext::GetInstance()->getContainerBL().sendMessageToBL("RelaunchConfirmationDone", "", true);
    return "";
}

std::string handleRepairInstallation(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Handling Repair Installation from intiailization failed screen");
    return "";
}

std::string handleGetHelpInitialization(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Opening Get Help for Initialization Failed Screen");
    // The address is itself a localized string, so each language can lead to its own help page.
    const std::string url =
        ApplicationContext::GetInstance()->getLocManager()->getLocalizedData("$$$/TSRC/ErrorScreen/Initilization/GetHelp");
    BrennUtils::ProcessUtils::OpenURL(url, true);
    return "";
}

// Two actions are known: the slow-load screen being shown, which is only counted, and a click on
// one of its buttons. A payload that does not parse, a missing element or an unknown action or
// value does nothing, and the answer is still "true".
std::string handleHandleGlobalSpinnerMessage(const MessageObject& message) {
    BrennUtils::XMLParser parser;
    std::string action;
    if (!parser.initWithXMLString(message.xmlData) || !parser.stringValueForXQuery("//Action", action)) return "true";
    if (action == "delayMessageDisplay") {
        K3Log(kK3Warning, kCategory, "LoadTimeLogs : TSRLoadDelay: Screen shown");
        Analytics::TRKEvent event;
        event.eventCode = "TSRC_DELAY_MSG_DISPLAY";
        sendAnalyticsForRook(event);
    } else if (action == "userClick") {
        std::string value;
        if (!parser.stringValueForXQuery("//Value", value)) return "true";
        if (value == "Relaunch") {
            K3Log(kK3Warning, kCategory, "LoadTimeLogs : TSRLoadDelay: Relaunch clicked");
            // The click is recorded before the dialog opens, so it counts even if the user then
            // decides against the relaunch.
            sendDelayClick("Relaunch");
            handleShowReLaunchDialog(MessageObject());
        } else if (value == "GetHelp") {
            K3Log(kK3Warning, kCategory, "LoadTimeLogs : TSRLoadDelay: GetHelp clicked");
            sendDelayClick("GetHelp");
            DisplayData* strings = ApplicationContext::GetInstance()->getDisplayData();
            const std::string url = strings ? strings->loadTimeDelayHelpURL : "";
            BrennUtils::ProcessUtils::OpenURL(url, true);
        }
    }
    return "true";
}
