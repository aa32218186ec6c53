// "PreTSRCStartedUp": brings the module up, hidden (the desktop service runs,
// the applets are withdrawn, no window) or visible (window, web view, the
// service monitor and the launch analytics).
#include "core/AnalyicsClient.h"
#include "core/ApplicationContext.h"
#include "core/CmdCntrClient.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/PrefsManagerWrapper.h"
#include "platform/RunLoop.h"
#include "preferences/PreferenceManager.h"
#include "utils/NativeThread.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIManager.h"
#include "workflows/ServiceStart.h"
#include "workflows/WorkflowHandlers.h"

#include <chrono>

namespace {

constexpr const char* kCategory = "MessageHandler";
// Ten polls of one second give the hidden start at most 10 s to see the service come up.
constexpr auto kHiddenStartPoll = std::chrono::seconds(1);
constexpr int kHiddenStartPolls = 10;

// The result stays empty when the command line did not parse. Each later comparison with "true" or
// "false" then fails, so such a start-up takes the visible path with its defaults.
std::string query(BrennUtils::XMLParser& parser, bool parsed, const char* path) {
    std::string value;
    if (parsed) {
        parser.stringValueForXQuery(path, value);
    }
    return value;
}

// "<msgTypes>" with the two broadcasts delivered off the main thread.
std::string registerMessageTypes() {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    std::string xml;
    // An empty string comes back if even the bare root cannot be made; the registration message is
    // still sent then, with an empty payload.
    if (!parser.initWithXMLString("<msgTypes/>") || !parser.getRootNode(root)) {
        return "";
    }
    for (const char* type : {"any.odcs.app.Launched", "tsui.app.PingResponse"}) {
        ODNode child = nullptr;
        // A type whose node cannot be made is left out and the other one is still registered.
        if (parser.createNodeWithNameAndValue("msgType", type, child)) {
            parser.addAttributeToNode(child, "sendMessageViaMainThread", "false");
            parser.addChildToNode(child, root);
        }
    }
    parser.getXMLString(xml);
    return xml;
}

// Builds a root with one text child: ("OutXMLData", "MainWindowPtr", "42") gives an OutXMLData
// element holding MainWindowPtr with the text 42. If a step fails, the result is an empty string,
// not a partial document.
std::string documentWithChild(const char* rootName, const char* childName, const std::string& text) {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    std::string xml;
    if (parser.initWithXMLString(std::string("<") + rootName + "/>") && parser.getRootNode(root) &&
        parser.addChildToNode(childName, text, root)) {
        parser.getXMLString(xml);
    }
    return xml;
}

// Reads through a store client of its own, not through the context's preference manager. The
// caller tests for "false" alone, so an empty or unexpected value counts as launch at login being
// on.
std::string readLaunchAtLogin(ExternalGateway* gateway) {
    std::string value;
    PreferenceManager::makeStoreClient(gateway, PreferenceManager::kGeneralDomain, false)
        ->getValue("launchAtLogin", "true", value, true);
    return value;
}

// Without a preference manager or its general store the result is empty, which the caller turns
// into attachMode 0.
std::string readAttachWindowToMenuBar(ApplicationContext* context) {
    std::string value;
    PreferenceManager* prefs = context->getPrefsManager();
    if (prefs && prefs->m_generalPrefs) {
        prefs->m_generalPrefs->getValue("attachWindowToMenuBar", "true", value, true);
    }
    return value;
}

// The order matters: the version and the optional installer workflow ID are set on the client, and
// the product code goes to the analytics applet as a global parameter, before the launch event is
// tracked.
void sendLaunchAnalytics(ApplicationContext* context, const std::string& productCode,
                         const std::string& installerWorkflowID, const std::string& userGuid) {
    AnalyicsClient analytics(context);

    MessageObject versionRequest;
    versionRequest.targetType = "Core";
    versionRequest.targetID = "Core";
    versionRequest.targetVersion = "1.0";
    versionRequest.message = "GetCurrentApplicationVersion";
    // The call is synchronous because its answer, the version text, is needed at once by the
    // client.
    analytics.setTSRVersion(context->getExternalGateway()->sendSyncMessage(versionRequest));

    if (!installerWorkflowID.empty()) {
        analytics.setQBSInstallerWorkflowID(installerWorkflowID);
    }

    MessageObject globals;
    globals.targetID = "Analytics_CoreExt";
    globals.targetVersion = "1.0";
    globals.message = "tsrc.analytics.trk.addGlobalParams";
    globals.xmlData = documentWithChild("analyticsParams", "Product_ID", productCode);
    context->getExternalGateway()->sendSyncMessageToApplet(globals);

    AnalyicsClient::AnalyticsMoreInfo moreInfo;
    moreInfo.productId = productCode;
    const std::map<std::string, std::string> noExtra;
    analytics.trackEvent(AnalyicsClient::TSRC_DESKTOPAPP_LAUNCH, moreInfo, &noExtra, userGuid, "NULL_SUB_CODE");
}

} // namespace

// Answers "false" when the module stays hidden, otherwise a document with the main window's
// pointer. The steps up to the command-centre registration run in both modes; window, view,
// monitor and analytics belong to the visible one.
std::string handlePreTSRCStartedUp(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "Inside: PreTSRCStartedUp");
    ApplicationContext* context = ApplicationContext::GetInstance();
    ExternalGateway* gateway = context->getExternalGateway();
    UIManager* ui = UIManager::GetInstance();

    // Kept beyond this call: handleSignInComplete builds its quit payload from it in headless
    // mode, and handleSigningOut empties it.
    context->setCommandLineXml(message.xmlData);
    BrennUtils::XMLParser parser;
    const bool parsed = parser.initWithXMLString(message.xmlData);
    ui->m_isDOCReady = true;

    // The service-monitor thread reads the client; a repeated start-up keeps it.
    if (!context->cmdCntrClient) {
        CmdCntrClientInfo source{gateway->getAppletID(), gateway->getAppletVersion(), gateway->getAppletInstanceID()};
        context->cmdCntrClient = std::make_unique<CmdCntrClient>(gateway, source);
    }
    // Sent on a repeated start-up too, through the client kept from the first one.
    context->cmdCntrClient->sendMessageToCmdCntr("TSRC.CmdCntr.registerMsg", registerMessageTypes(), "", "", "");

    const std::string closeWindow = query(parser, parsed, "//CommandLineArguments/closeWindow");
    const std::string onOSstartup = query(parser, parsed, "//CommandLineArguments/onOSstartup");
    bool launchAtLoginOff = false;
    if (onOSstartup == "true") {
        K3Log(kK3Info, kCategory, "LoadTimeLogs :Received onOSstartup = true. Checking for Launch at Login Preferences");
        // The preference counts only for a start by the operating system. With onOSstartup "true",
        // a stored "false" leads to the hidden start below, while any other value goes on to
        // create the window but suppresses it when the page is ready. closeWindow "true" leads to
        // the hidden start whatever the preference says.
        launchAtLoginOff = readLaunchAtLogin(gateway) == "false";
        if (!launchAtLoginOff) {
            suppressWindowOnDOMReady = true;
        }
    }

    if ((onOSstartup == "true" && launchAtLoginOff) || closeWindow == "true") {
        context->headlessMode = true;
        bool hidden = true;
        if (context->launchODSIfNotRunning()) {
            // The service's start is handled on a host thread, which may need
            // the main thread on the way.
            k3platform::RunLoop::main().waitUntil([context] { return context->pingEnabled.load(); },
                                                  kHiddenStartPolls * kHiddenStartPoll, kHiddenStartPoll);
        } else {
            // No launch was reported here, so there is no launched broadcast to wait for; its
            // handler is called directly with a record naming the service as source.
            MessageObject started;
            started.sourceID = "ODCS";
            handleAnyOdcsAppLaunched(started);
            const std::string profile = getUserProfileXmlFromBL();
            // Nobody signed in: come up visibly so that the user can sign in.
            hidden = !profile.empty() && profile != "Undefined";
        }
        if (hidden) {
            K3Log(kK3Info, kCategory,
                  "LoadTimeLogs : Inside PreTSRCStartedUp, quitting UI rook after Launching Headless Rook");
            // The applets are withdrawn before the reply, and the return keeps the window, view,
            // monitor and analytics below from being started.
            sendAppletUnRegistration();
            return "false";
        }
    }

    std::string windowPtr;
    context->createAndInitializeWindow(windowPtr);
    K3Log(kK3Info, kCategory, "LoadTimeLogs : Inside PreTSRCStartedUp, Native Window Created. Creating View now...");
    ui->createView(false);
    K3Log(kK3Info, kCategory, "LoadTimeLogs : Inside PreTSRCStartedUp, Create View Done...");

    // Only the exact text "true" gives 1.
    context->attachMode = readAttachWindowToMenuBar(context) == "true" ? 1 : 0;
    if (UIContainerMainWindow* window = context->getMainWindow()) {
        window->switchWindowState();
    }
    // This can set the flag but not clear it: after an operating-system start that already set it,
    // showwindow "true" does not bring the window back.
    if (query(parser, parsed, "//CommandLineArguments/showwindow") == "false") {
        suppressWindowOnDOMReady = true;
    }

    // A repeated start-up must not start a second monitor.
    if (!context->serviceMonitorThread) {
        auto thread = std::make_unique<BrennUtils::NativeThread>();
        thread->createNativeThread(&ApplicationContext::serviceMonitorThreadProc, context, nullptr, context);
        // The context takes ownership once the thread has been created; this pointer is what the
        // test above finds on a repeated start-up.
        context->serviceMonitorThread = std::move(thread);
    }

    const std::string reply = documentWithChild("OutXMLData", "MainWindowPtr", windowPtr);
    sendLaunchAnalytics(context, query(parser, parsed, "//CommandLineArguments/kpcCodeQbs"),
                        query(parser, parsed, "//CommandLineArguments/qbsInstallerWorkflowID"),
                        query(parser, parsed, "//CommandLineArguments/userGuid"));
    K3Log(kK3Info, kCategory, "LoadTimeLogs : PreTSRCStartedUp done...");
    return reply;
}
