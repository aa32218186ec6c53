// Keeps the main web view in step with the desktop service's start broadcast
// and the page's readiness. A start that arrives before the page is ready is
// deferred and replayed by "onDOCReady". These handlers run on the host's
// threads, on the service-monitor thread and inside the start-up handler at
// once, so every flag is atomic, and whether a start is handled or deferred is
// decided under one lock with the page's readiness.
#include "workflows/ServiceStart.h"

#include "core/ApplicationContext.h"
#include "core/CmdCntrClient.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIManager.h"
#include "workflows/WorkflowHandlers.h"

#include <mutex>

std::atomic<bool> suppressWindowOnDOMReady{false};
std::atomic<bool> startedUpPending{false};

namespace {

constexpr const char* kCategory = "MessageHandler";

// A service start has been fully handled once: later ones re-create the view.
std::atomic<bool> startedUpHandledOnce{false};

// The page's readiness and a deferred start are decided together: a start
// either finds the page ready or leaves itself pending where "onDOCReady",
// which marks the page ready under the same lock, finds it.
std::mutex startDecisionLock;

std::string startedUpBroadcast() {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    std::string xml;
    if (!parser.initWithXMLString("<message/>") || !parser.getRootNode(root) ||
        !parser.addChildToNode("status", "success", root) ||
        !parser.addChildToNode("type", "any.tsrc.app.StartedUp", root) || !parser.getXMLString(xml)) {
        return "";
    }
    return xml;
}

std::string handleServiceStart(bool clearSignIn) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    UIManager* ui = UIManager::GetInstance();
    K3Log(kK3Info, kCategory, "LoadTimeLogs: Inside OnTSRCStartedUp...");
    context->signalOdsAckEvent();
    if (clearSignIn) {
        context->signInComplete = false;
    }
    bool deferred = false;
    {
        std::lock_guard decision(startDecisionLock);
        deferred = !ui->m_isDOCReady;
        startedUpPending = deferred;
    }
    if (deferred) {
        K3Log(kK3Error, kCategory, "LoadTimeLogs : Inside OnTSRCStartedUp: Doc is not ready, so returning failure");
        return "Failure";
    }
    context->preferencesDisableCount = 0;
    context->setContainerBLInstanceID("");

    sendAppletUnRegistration();
    context->getContainerBL().sendMessageToBL("tsrc.core.AppletRegistration", ui->getLoadedAppletsXml(), false);
    context->pingEnabled = true;
    K3Log(kK3Info, kCategory, "LoadTimeLogs : Sent Applets for Registration to Container BL. Enabled Pining...");

    if (context->cmdCntrClient) {
        context->cmdCntrClient->sendBroadcastMessage("any.tsrc.app.StartedUp", startedUpBroadcast());
    } else {
        // Only the start-up workflow makes the client; a start before it has nobody to tell.
        K3Log(kK3Warning, kCategory, "any.tsrc.app.StartedUp not broadcast: no command-centre client yet");
    }
    if (startedUpHandledOnce.exchange(true)) {
        ui->createView(false);
    }
    K3Log(kK3Info, kCategory, "LoadTimeLogs: End OnTSRCStartedUp...");
    return "Success";
}

} // namespace

void resetServiceStartState() {
    suppressWindowOnDOMReady = false;
    startedUpPending = false;
    startedUpHandledOnce = false;
}

void sendAppletUnRegistration() {
    ApplicationContext::GetInstance()->getContainerBL().sendMessageToBL("tsrc.core.AppletUnRegistration", "", false);
}

std::string getUserProfileXmlFromBL() {
    ApplicationContext* context = ApplicationContext::GetInstance();
    const ContainerBL bl = context->getContainerBL();
    MessageObject record;
    record.targetID = bl.appletID;
    record.targetVersion = bl.appletVersion;
    record.targetInstanceID = bl.appletInstanceID;
    record.message = "GetUserProfileXml";
    // The reply carries the user's tokens.
    record.enableLog = false;
    return context->getExternalGateway()->sendSyncMessageToApplet(record);
}

std::string handleAnyOdcsAppLaunched(const MessageObject&) { return handleServiceStart(true); }

std::string handleOnDOMReady(const MessageObject&) {
    K3Log(kK3Info, kCategory, "onDOMReady Received");
    UIManager::GetInstance()->m_isDOMReady = true;
    // Shows the main window at most once in the life of the module.
    if (!suppressWindowOnDOMReady.exchange(true)) {
        if (UIContainerMainWindow* window = ApplicationContext::GetInstance()->getMainWindow()) {
            window->showMainWindow();
        }
    }
    return "true";
}

std::string handleOnDOCReady(const MessageObject&) {
    K3Log(kK3Info, kCategory, "onDOCReady Received");
    UIManager* ui = UIManager::GetInstance();
    bool replay = false;
    {
        std::lock_guard decision(startDecisionLock);
        if (ui->m_isDOCReady.exchange(true)) {
            return "true";
        }
        replay = startedUpPending;
    }
    if (replay) {
        // The sign-in recorded since the deferred start stays in force.
        handleServiceStart(false);
    }
    if (ApplicationContext::GetInstance()->signInComplete) {
        if (ui->m_isViewCreated) {
            ui->initView(true);
        } else {
            ui->createView(true);
        }
    }
    return "true";
}

std::string handleInitView(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside: InitView");
    if (ApplicationContext::GetInstance()->signInComplete) {
        UIManager::GetInstance()->initView(true);
    }
    return "";
}
