// The main web view: its creation through the web-UI core applet, the
// initialisation sequence, and every message native code sends to the web UI.
#include "utils/LogText.h"
#include "window/UIManager.h"

#include "core/AnalyicsClient.h"
#include "core/ApplicationContext.h"
#include "core/DisplayData.h"
#include "core/ExternalGateway.h"
#include "core/LocManager.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "platform/RunLoop.h"
#include "preferences/PreferenceManager.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIEnvelope.h"

#include <chrono>
#include <thread>

// Held for the whole of createView, which calls initView while still holding it. The order is
// therefore this lock first and uiInitViewCriticalSection second; code that took them the other
// way round could deadlock against a view being created.
BrennUtils::NativeCriticalSection uiCreateViewCriticalSection("TSRC.LOCK.UICREATEVIEW.ID");
BrennUtils::NativeCriticalSection uiInitViewCriticalSection("TSRC.LOCK.UIINITVIEW.ID");

namespace {

const char* const kCategory = "UIManager";
const char* const kContainerName = "K3Container";
// Together with kDocumentPollInterval this bounds createView's wait for the page: 20 polls of 100
// ms, so 2 seconds.
constexpr int kDocumentPolls = 20;
constexpr std::chrono::milliseconds kDocumentPollInterval{100};

ExternalGateway* gateway() { return ApplicationContext::GetInstance()->getExternalGateway(); }

// Holds a view lock for its scope. The view is made and initialised on other
// threads too (the host's, the service monitor's), and what such a thread
// sends on the way may come back as a message that runs on the main thread
// while the thread waits, lock held. So the main thread waits for the lock
// serving the main loop.
class ViewLock {
public:
    explicit ViewLock(BrennUtils::NativeCriticalSection& lock) : m_lock(lock) {
        k3platform::RunLoop& loop = k3platform::RunLoop::main();
        // A thread that doesn't run the main loop can simply block, since no queued main-thread
        // work depends on it.
        if (!loop.isLoopThread()) {
            m_lock.enter();
            return;
        }
        // Polled in real time: the holder lets go whatever the clock does.
        while (!m_lock.tryEnter()) {
            // Sleeps just when nothing was pending, so queued work is drained without pauses and
            // an idle wait doesn't spin. The work runs before this guard owns the lock, so state
            // protected by the lock must not be read until the constructor has returned.
            if (loop.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Leaves unconditionally: both paths of the constructor return with the lock held.
    ~ViewLock() { m_lock.leave(); }
    ViewLock(const ViewLock&) = delete;
    ViewLock& operator=(const ViewLock&) = delete;

private:
    BrennUtils::NativeCriticalSection& m_lock;
};

// Null stands both for no window and for a window without a view, so createView needs a single
// check.
void* mainWindowView() {
    UIContainerMainWindow* window = ApplicationContext::GetInstance()->getMainWindow();
    return window ? window->getMainWindowViewPtr() : nullptr;
}

// The "applet" element of a load request: the applet's ID and version as
// attributes, and, when given, one child element.
std::string appletElement(const std::string& appletID, const std::string& version, const char* child) {
    // With a null child the result is an applet element with two attributes and no content, as
    // loadUIApplet sends for K3Container_UI; panels get an empty CommandLineArguments child as
    // well.
    BrennUtils::XMLParser doc;
    ODNode root = nullptr;
    std::string xml;
    doc.initWithXMLString("<applet/>");
    doc.getRootNode(root);
    doc.addAttributeToNode(root, "appletID", appletID);
    doc.addAttributeToNode(root, "appletVersion", version);
    if (child) doc.addChildToNode(child, "", root);
    doc.getXMLString(xml);
    return xml;
}

} // namespace

// Fills in the target, the message name and the fixed sender identity of native code. The payload
// in xmlData is left to the caller, as is any delivery flag. The instance ID is asked of the
// gateway for each record, so the gateway must exist by then.
MessageObject UIManager::nativeRecord(const std::string& targetType, const std::string& targetID,
                                      const std::string& targetVersion, const std::string& message) {
    MessageObject record;
    record.targetType = targetType;
    record.targetID = targetID;
    record.targetVersion = targetVersion;
    record.sourceID = "K3Container_UINative";
    record.sourceVersion = "1.0";
    record.sourceInstanceID = gateway()->getAppletInstanceID();
    record.message = message;
    return record;
}

// Wraps the payload with the view GUID current at the time of the call. A message sent before
// createView has stored the new GUID therefore still carries the previous one. The flag toCore
// picks between the two web applets, and the host's reply is returned as it came.
std::string UIManager::sendMessageToUI(const std::string& message, const std::string& xmlData, bool toCore) {
    MessageObject record =
        nativeRecord("Applet", toCore ? "K3Container_UICore" : "K3Container_UI", "1.0", message);
    record.xmlData = UIEnvelope::wrap(true, getViewGuid(), xmlData);
    return gateway()->sendMessageToHost(record);
}

void UIManager::sendMessageToSubPanels(const std::string& message, const std::string& xmlData) {
    K3Log(kK3Trace, kCategory, "LoadTimeLogs: Inside sendMessageToSubPanels");
    // One record serves all the panels: message and payload are set once here, and the lambda
    // overwrites the target before each send. Unlike nativeRecord it sets no sender, and the
    // envelope is given an empty GUID.
    MessageObject record;
    record.message = message;
    record.xmlData = UIEnvelope::wrap(false, "", xmlData);

    auto send = [&record](const std::string& appletID, const std::string& version, bool async) {
        record.targetID = appletID;
        record.targetVersion = version;
        K3Log(kK3Trace, kCategory, "LoadTimeLogs: Sending INIT to %s", logSafe(appletID));
        const std::string reply =
            async ? gateway()->sendAsyncMessageToApplet(record) : gateway()->sendSyncMessageToApplet(record);
        K3Log(kK3Trace, kCategory, "LoadTimeLogs: Response received for INIT From  %s  is %s", logSafe(appletID),
              logSafe(reply));
    };

    // A copy: a message delivered back into the module during a send may rebuild the tree.
    PanelMap panels = getPanels();
    bool homePanel = false;
    // Indexing the local copy adds an empty entry when the container has no panels, so the loop
    // then does nothing and the shared tree stays as it was.
    for (const auto& [order, child] : panels[kContainerName]) {
        // The home panel is held back and sent last, by the asynchronous call, after the
        // synchronous sends to the others. With panels A, HomePanel_BL 1.0 and B the order is A,
        // B, HomePanel_BL. A HomePanel_BL of another version is sent in its place like the rest.
        if (child.blAppletId == "HomePanel_BL" && child.version == "1.0") {
            homePanel = true;
            continue;
        }
        send(child.blAppletId, child.version, false);
    }
    if (homePanel) send("HomePanel_BL", "1.0", true);
}

// The record is addressed to the type Core, while its target ID names the applet to load.
// createView calls this ahead of CreateView, which is itself addressed to K3Container_UICore.
void UIManager::loadUICore() {
    MessageObject record = nativeRecord("Core", "K3Container_UICore", "1.0", "LoadApplet");
    record.xmlData =
        "<applet appletID=\"K3Container_UICore\" appletVersion=\"1.0\">\n"
        "\t\t\t\t\t\t<CommandLineArguments>\n"
        "\t\t\t\t\t\t\t<appletID>K3Container_UICore</appletID>\n"
        "\t\t\t\t\t\t\t<appletVersion>1.0</appletVersion>\n"
        "\t\t\t\t\t\t\t<instanceID>1</instanceID>\n"
        "\t\t\t\t\t\t</CommandLineArguments>\n"
        "\t\t\t\t\t</applet>";
    gateway()->sendMessageToHost(record);
}

void UIManager::loadUIApplet() {
    MessageObject main = nativeRecord("Core", "K3Container_UI", "1.0", "LoadApplet");
    main.xmlData = appletElement("K3Container_UI", "1.0", nullptr);
    gateway()->sendMessageToHost(main);

    // Goes through the children of every parent and loads their UI applets. sendMessageToSubPanels
    // differs on both counts: it takes the children of K3Container alone and addresses their
    // business-logic applets.
    for (const auto& [parent, children] : getPanels()) {
        for (const auto& [order, child] : children) {
            MessageObject load = nativeRecord("Core", child.uiAppletId, child.version, "LoadApplet");
            load.xmlData = appletElement(child.uiAppletId, child.version, "CommandLineArguments");
            gateway()->sendMessageToHost(load);
        }
    }
}

void UIManager::PinToMenu(bool pin) {
    sendMessageToUI("PinToMenu", pin ? "<isPin>true</isPin>" : "<isPin>false</isPin>", true);
}

// Replaces the main web view: clears the panel tree, loads the web applets, asks
// K3Container_UICore for a view inside the main window and stores the GUID that comes back.
// Returns the native view pointer as text in an XML element, or an error element, before any
// applet is loaded, when there is no native view to put it in.
std::string UIManager::createView(bool initAfterDOMReady) {
    K3Log(kK3Info, kCategory, "LoadTimeLogsCreateView");
    ViewLock createLock(uiCreateViewCriticalSection);
    ApplicationContext* context = ApplicationContext::GetInstance();

    {
        // The data lock covers just the clearing and is released before the calls below, some of
        // which send messages.
        std::lock_guard lock(m_dataLock);
        m_panels.clear();
    }
    initializeHiddenPanelList();
    if (context->stageRedirectedColour.load()) sendMessageToUI("ApplyStageRedirectedColour", "", true);

    void* view = mainWindowView();
    if (!view) {
        K3Log(kK3Error, kCategory, "Inside createView, Main Window ptr is NULL");
        return "<error/>";
    }
    std::string viewText;
    // The pointer travels as text because the payload is XML. The same text goes out as
    // parentViewPtr and back to the caller as MainWindowPtr.
    StringUtils::PtrToNativeStr(view, viewText);
    if (viewText.empty()) {
        K3Log(kK3Error, kCategory, "Inside createView, windowPtr is NULL");
        return "<error/>";
    }

    BrennUtils::XMLParser registration;
    std::string rootName;
    std::string configXml;
    // Fills all three arguments, which the payload below needs: the registration and root name to
    // find the UICore page, and the configuration text to graft in.
    buildUIConfiguration(registration, rootName, configXml);

    K3Log(kK3Info, kCategory, "Load UICore & UIMain");
    loadUICore();
    loadUIApplet();

    MessageObject record = nativeRecord("Applet", "K3Container_UICore", "1.0", "CreateView");
    record.mainThread = true;
    {
        BrennUtils::XMLParser payload;
        ODNode root = nullptr;
        payload.initWithXMLString("<xmldata/>");
        payload.getRootNode(root);
        // Read before setViewGuid replaces it further down. It names the view being replaced and
        // is left out when there was none.
        const std::string oldGuid = getViewGuid();
        if (!oldGuid.empty()) payload.addChildToNode("oldguid", oldGuid, root);
        payload.addChildToNode("parentViewPtr", viewText, root);
        payload.addChildToNode("instanceId", gateway()->getAppletInstanceID(), root);
        payload.addChildToNode("hostHTMLPath", getAppletPathFromRegistrationInfo(registration, rootName, "UICore"),
                               root);
        // A missing LocManager or DisplayData gives empty elements, not absent ones, so the
        // payload keeps its shape.
        LocManager* loc = context->getLocManager();
        payload.addChildToNode("locale", loc ? loc->getLocale() : std::string(), root);
        payload.addChildToNode("selfUpdateDeprecatedBannerText", context->getSelfUpdateDeprecatedBannerText(),
                               root);
        DisplayData* display = context->getDisplayData();
        payload.addChildToNode("selfUpdateDeprecatedBannerLearnMoreText",
                               display ? display->selfUpdateDeprecatedLearnMoreText : std::string(), root);
        payload.addChildToNode("loadTimeDelayHeader", display ? display->loadTimeDelayHeading : std::string(),
                               root);
        payload.addChildToNode("loadTimeDelayContent", display ? display->loadTimeDelayContent : std::string(),
                               root);
        // GetParentDirectory changes the string in place: the page receives the parent of the
        // applet directory.
        std::string appletBase = gateway()->getAppletDIR();
        BrennUtils::FileUtils::GetParentDirectory(appletBase);
        payload.addChildToNode("appletBasePath", appletBase, root);
        BrennUtils::XMLParser config;
        ODNode configRoot = nullptr;
        // A configuration that can't be parsed is left out, and the view is created without it.
        if (config.initWithXMLString(configXml) && config.getRootNode(configRoot)) {
            payload.addChildToNode(configRoot, root);
        }
        // Counted down from 5: three top-level panels give 2, none give 5.
        const int topLevel = static_cast<int>(getPanels()[kContainerName].size());
        payload.addChildToNode("hiddenPanelsCount", StringUtils::IntToNativeString(5 - topLevel), root);
        payload.getXMLString(record.xmlData);
    }

    // Must come before the send. The new page may report ready while CreateView is still being
    // handled, and a reset after it would wipe out that report and make the wait below run its
    // full time.
    m_isDOMReady = false;
    // The reply to CreateView is the new view's GUID. It is stored before PinToMenu so that this
    // and later messages are wrapped with it.
    setViewGuid(gateway()->sendMessageToHost(record));
    K3Log(kK3Info, kCategory, "View Created");

    std::string attach;
    PreferenceManager* prefs = context->getPrefsManager();
    // Without preferences the text stays empty and the page is told it is not pinned; the default
    // "true" applies just when the preferences can be asked.
    if (prefs && prefs->m_generalPrefs) prefs->m_generalPrefs->getValue("attachWindowToMenuBar", "true", attach, true);
    PinToMenu(attach == "true");

    m_isViewCreated = true;

    // The outcome of the wait is not looked at: initView runs once the page is ready or the 2
    // seconds are over. Without the flag the view is created but not initialised here.
    if (initAfterDOMReady) {
        // The page's ready report runs on the main thread whoever delivers it.
        k3platform::RunLoop::main().waitUntil([this] { return m_isDOMReady.load(); },
                                              kDocumentPolls * kDocumentPollInterval, kDocumentPollInterval);
        initView(true);
    } else {
        showSignInView(false);
    }
    return "<OutXMLData><MainWindowPtr>" + viewText + "</MainWindowPtr></OutXMLData>";
}

// Runs the start-up messages in a fixed order: INIT to the main web applet, Init to the panels,
// then the default tab, with the spinner and sign-in view hidden last. A reload also tells the
// receivers to reload their data and settles the banner. Replies are not examined, so the result
// is "true" whatever they say.
std::string UIManager::initView(bool reload) {
    K3Log(kK3Info, kCategory, "LoadTimeLogs: Inside InitView");
    ViewLock initLock(uiInitViewCriticalSection);
    ApplicationContext* context = ApplicationContext::GetInstance();

    const std::string reloadData = reload ? "<reloadData>true</reloadData>" : "";
    sendMessageToUI("INIT", reloadData, false);
    sendMessageToSubPanels("Init", reloadData);
    // The tab ID comes from other applets, the preferences or the command line: escaped.
    sendMessageToUI("ShowTab", UIEnvelope::element("data", {{"TabId", getDefaultPanel()}}), true);
    sendMessageToUI("ShowWaitingSpinner", "<isVisible>false</isVisible>", true);
    showSignInView(false);

    if (reload) {
        // The banner is created hidden or not by the later ShowSelfUpdateDeprecatedBanner, so this
        // message has to go first.
        sendMessageToUI("CreateSelfUpdateDeprecatedBanner", "<data><TabId>K3Container_UI</TabId></data>", true);
        PreferenceManager* prefs = context->getPrefsManager();
        const std::string cancelClicked =
            prefs ? prefs->getCachedPref("selfUpdateDeprecatedBannerCancelClicked") : std::string();
        std::string visible;
        // Shown just for state 1 with the preference reading exactly "false". An empty value, as
        // when there are no preferences, hides the banner and records no analytics event.
        if (context->selfUpdateDeprecatedBannerState.load() == 1 && cancelClicked == "false") {
            AnalyicsClient analytics(context);
            const std::map<std::string, std::string> noExtra;
            analytics.trackEvent("TSRC_UPDATE_DEPRECATE_BANNER_SHOWN", AnalyicsClient::AnalyticsMoreInfo(), &noExtra,
                                 "", "NULL_SUB_CODE");
            K3Log(kK3Info, kCategory, "Showing SelfUpdateDeprecatedBanner");
            visible = "<isVisible>true</isVisible>";
        } else {
            K3Log(kK3Info, kCategory, "Not Showing SelfUpdateDeprecatedBanner");
            visible = "<isVisible>false</isVisible>";
        }
        sendMessageToUI("ShowSelfUpdateDeprecatedBanner", visible, true);
    }
    // When createView leads here, its own copy of this message went out before the new view
    // existed, so it is sent again after initialisation.
    if (context->stageRedirectedColour.load()) sendMessageToUI("ApplyStageRedirectedColour", "", true);

    K3Log(kK3Info, kCategory, "LoadTimeLogs: Exiting InitView");
    return "true";
}
