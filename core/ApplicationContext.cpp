/*
 * Creates, hands out and ends the one context object, and starts and stops the state its managers
 * share. Callers come in through GetInstance, which prefers the calling thread's binding over the
 * global pointer, so a thread keeps reaching its own context even after that pointer was cleared
 * or replaced. The constructor builds the gateway before the managers that are given it, and the
 * destructor takes everything down in a fixed order written out by hand. Ending a life means
 * stopThreads first, then Destroy, which deletes on the main thread. Texts shared between threads
 * pass through small accessors that copy under textLock.
 */
#include "core/ApplicationContext.h"

#include "core/CmdCntrClient.h"
#include "core/DisplayData.h"
#include "core/ExternalGateway.h"
#include "core/FontManager.h"
#include "core/LocManager.h"
#include "core/Log.h"
#include "core/MessageHandler.h"
#include "core/MessageObject.h"
#include "core/ModuleLife.h"
#include "core/NotificationManagerClient.h"
#include "core/OdsAckWait.h"
#include "dialogs/ErrorListDialogManager.h"
#include "dialogs/K3UnifiedErrorListWindowController.h"
#include "dialogs/StatusBarManager.h"
#include "preferences/NetworkPreferences.h"
#include "preferences/PreferenceManager.h"
#include "preferences/UserProfileData.h"
#include "utils/BrennEvents.h"
#include "utils/NativeThread.h"
#include "utils/StringUtils.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIManager.h"
#include "window/UniversalSettingsMenuHandler.h"
#include "platform/RunLoop.h"

namespace {
constexpr const char* kCategory = "ApplicationContext";
// How long finalize waits for each of the module's threads to end.
constexpr k3platform::Duration kThreadStopBound = k3platform::Milliseconds(5000);

// Atomic so that GetInstance can take its fast path without the lock. It is null before the first
// use, after ReleaseInstance and after DestroyInstance.
std::atomic<ApplicationContext*> g_instance{nullptr};
// Only creation and destruction take it. Recursive: managers reach the dying
// context through GetInstance while it is destroyed, as they do while it lives.
std::recursive_mutex g_instanceLock;
// The context that GetInstance answers on this thread instead of the one context.
thread_local ApplicationContext* t_bound = nullptr;

// Waits for the thread (bounded); one that does not end in time is kept.
void joinThread(std::unique_ptr<BrennUtils::NativeThread> thread, const char* name,
                std::vector<std::unique_ptr<BrennUtils::NativeThread>>& leftBehind) {
    // The thread that ends the life is on its way out already.
    if (!thread || thread->isCallingThread()) {
        return;
    }
    int error = 0;
    if (!thread->waitForFinish(&error, true, kThreadStopBound)) {
        K3Log(kK3Warning, kCategory, "stopThreads - the %s thread did not end (error %d)", name, error);
        // Ownership moves into the caller's list, so the thread object outlives this function. In
        // the other cases the by-value parameter destroys it on return.
        leftBehind.push_back(std::move(thread));
    }
}

// A record with no target applet and no source identity.
MessageObject rawRecord(const std::string& message, const std::string& xmlData, bool isAsync,
                        bool mainThread) {
    MessageObject record;
    record.message = message;
    record.xmlData = xmlData;
    record.isAsync = isAsync;
    record.mainThread = mainThread;
    return record;
}
} // namespace

// Looks in three steps: the thread's binding, the global pointer without a lock, then creation
// under the lock. A bound thread never creates a context here.
ApplicationContext* ApplicationContext::GetInstance() {
    if (t_bound) {
        return t_bound;
    }
    ApplicationContext* context = g_instance.load();
    if (context) {
        return context;
    }
    std::lock_guard lock(g_instanceLock);
    // Checked again because two threads may both have seen null above; the one that gets the lock
    // second must find the first one's context, not build another.
    if (!g_instance.load()) {
        // The pointer is published only after the constructor has returned, so other threads never
        // get a half-built context. For the same reason, code run by the constructor must not call
        // GetInstance on an unbound thread: it would still see null, pass the recursive lock and
        // start a second construction.
        g_instance.store(new ApplicationContext());
    }
    return g_instance.load();
}

// True on a bound thread even when the global pointer is null, which matches what GetInstance
// would answer there.
bool ApplicationContext::InstanceExists() { return t_bound || g_instance.load() != nullptr; }

ApplicationContext* ApplicationContext::CurrentInstance() { return g_instance.load(); }

// The lock is not taken here on purpose of order: Destroy takes it on the main thread, and a
// caller holding it on another thread while waiting for that one would deadlock, since the mutex
// is recursive only within a single thread.
void ApplicationContext::DestroyInstance() {
    ApplicationContext* context = g_instance.load();
    if (!context) {
        return;
    }
    // Managers reach the dying context through GetInstance: it stays the one
    // context until it is gone.
    Destroy(context);
    g_instance.store(nullptr);
}

// The exchange hands the pointer to one caller only; a second call gets null. The lock keeps it
// from falling in the middle of a creation or a deletion. The caller now holds the context and has
// to pass it to Destroy later.
ApplicationContext* ApplicationContext::ReleaseInstance() {
    std::lock_guard lock(g_instanceLock);
    return g_instance.exchange(nullptr);
}

void ApplicationContext::Destroy(ApplicationContext* context) {
    // On the main thread: the context owns windows, menus and views.
    k3platform::RunLoop::main().postAndWait([context] {
        std::lock_guard lock(g_instanceLock);
        // Needed for a released context: the global pointer is then null or already names a newer
        // one, and the managers being deleted must still reach their own.
        Binding bound(context);
        delete context;
    });
}

// Remembers the earlier binding so that scopes nest: bound to A, then to B, the thread answers B,
// and A again once the inner scope ends. A binding has to end on the thread that made it,
// innermost first.
ApplicationContext::Binding::Binding(ApplicationContext* context) : m_previous(t_bound), m_hostCalls(context) {
    t_bound = context;
}

ApplicationContext::Binding::~Binding() { t_bound = m_previous; }

// The count stays right only if each call is balanced by exactly one decrement, either in
// threadNotStarted or at the end of runThread.
void ApplicationContext::threadStarting() { runningThreads.fetch_add(1); }

void ApplicationContext::threadNotStarted() { runningThreads.fetch_sub(1); }

// The inner scope ends the binding and the Inside mark before the count drops. Were the count
// lowered first, the context could be deleted while this thread was still bound to it.
void ApplicationContext::runThread(const std::function<void()>& body) {
    {
        Binding bound(this);
        ModuleLife::Inside inside;
        body();
    }
    runningThreads.fetch_sub(1);
    // Nothing of this context is touched from here on: a life given up may be
    // deleted at once. A finalize made inside this thread may be due now.
    ModuleLife::moduleThreadEnded(this);
}

// The order matters: the gateway must exist before the notification client and the preference
// manager, which both receive its raw pointer.
ApplicationContext::ApplicationContext() {
    K3Log(kK3Trace, kCategory, "Begin constructor...");
    uiManager.reset(new UIManager());
    externalGateway = std::make_unique<ExternalGateway>("", "");
    mainWindow = UIContainerMainWindow::createObject();
    // A constructor that throws runs no destructor: the one raw member goes here.
    try {
        messageHandler = std::make_unique<MessageHandler>();
        statusBarManager = std::make_unique<StatusBarManager>();
        errorListDialogManager = std::make_unique<ErrorListDialogManager>();
        // The instance ID is still empty here: the gateway learns it from initialize.
        NotificationManagerClientInfo notificationInfo{"", "", externalGateway->getAppletInstanceID()};
        notificationManagerClient =
            std::make_unique<NotificationManagerClient>(externalGateway.get(), notificationInfo);
        locManager = std::make_unique<LocManager>();
        displayData = std::make_unique<DisplayData>();
        prefsManager = std::make_unique<PreferenceManager>();
        prefsManager->init(externalGateway.get());
        universalSettingsMenuHandler = std::make_unique<UniversalSettingsMenuHandler>();
        fontManager = std::make_unique<FontManager>();
        userProfile = std::make_unique<UserProfileData>(this);
        networkPreferences = std::make_unique<NetworkPreferences>();
        K3Log(kK3Trace, kCategory, "End constructor...");
        // Made as the last step, so a failure in an earlier one leaves no event to release.
        serviceMonitorEvent = BrennUtils::EventUtils::CreateEvnt();
    } catch (...) {
        // The members held by smart pointers are destroyed by the language when a constructor
        // throws, so they need no line here.
        UIContainerMainWindow::deleteObject(mainWindow);
        throw;
    }
}

// The resets replace the reverse-declaration order that the language would use. Each reset stores
// null before it deletes, so a getter called during teardown answers null for a manager that is
// going or gone. The threads must have been stopped before this runs.
ApplicationContext::~ApplicationContext() {
    sharedErrorListWindowController.reset();
    UIContainerMainWindow::deleteObject(mainWindow);
    mainWindow = nullptr;
    statusBarManager.reset();
    externalGateway.reset();
    messageHandler.reset();
    errorListDialogManager.reset();
    fontManager.reset();
    locManager.reset();
    displayData.reset();
    prefsManager.reset();
    networkPreferences.reset();
    universalSettingsMenuHandler.reset();
    userProfile.reset();
    notificationManagerClient.reset();
    pseudoProgressThread.reset();
    odsAckThread.reset();
    serviceMonitorThread.reset();
    cmdCntrClient.reset();
    clearPrefPanelMetaDataVector();
    if (serviceMonitorEvent) {
        BrennUtils::EventUtils::DestroyEvent(serviceMonitorEvent);
        serviceMonitorEvent = nullptr;
    }
    // Drops only the context's share of the record; a thread that still holds its own share keeps
    // the record alive.
    odsAckEvent.reset();
    // Last: the managers above reach the web UI's manager while they go.
    uiManager.reset();
    K3Log(kK3Trace, kCategory, "ApplicationContext: Destructed...");
}

UserProfileData* ApplicationContext::getUserProfile() { return userProfile.get(); }

ExternalGateway* ApplicationContext::getExternalGateway() { return externalGateway.get(); }

MessageHandler* ApplicationContext::getMessageHandler() { return messageHandler.get(); }

LocManager* ApplicationContext::getLocManager() { return locManager.get(); }

DisplayData* ApplicationContext::getDisplayData() {
    // The setter runs on every call, not just when the strings are missing. The check lets the
    // getter answer null during teardown.
    if (displayData) displayData->setDisplayData();
    return displayData.get();
}

UIContainerMainWindow* ApplicationContext::getMainWindow() { return mainWindow; }

UIManager* ApplicationContext::getUIManager() { return uiManager.get(); }

StatusBarManager* ApplicationContext::getStatusBarManager() { return statusBarManager.get(); }

ErrorListDialogManager* ApplicationContext::getErrorListDialogManager() {
    return errorListDialogManager.get();
}

PreferenceManager* ApplicationContext::getPrefsManager() { return prefsManager.get(); }

FontManager* ApplicationContext::getFontManager() { return fontManager.get(); }

UniversalSettingsMenuHandler* ApplicationContext::getUniversalSettingsMenuHandler() {
    if (universalSettingsMenuHandler) {
        universalSettingsMenuHandler->getSettingsMenuDataForPanels();
    }
    return universalSettingsMenuHandler.get();
}

UniversalSettingsMenuHandler* ApplicationContext::getUniversalSettingsMenuHandlerWithoutMenuRefresh() {
    return universalSettingsMenuHandler.get();
}

// The copy is made before the guard releases the lock, so the caller can use it freely while
// another thread sets a new text. The other text accessors work the same way.
std::string ApplicationContext::getCommandLineXml() const {
    std::lock_guard lock(textLock);
    return commandLineXml;
}

void ApplicationContext::setCommandLineXml(const std::string& xml) {
    std::lock_guard lock(textLock);
    commandLineXml = xml;
}

ContainerBL ApplicationContext::getContainerBL() const {
    std::lock_guard lock(textLock);
    return containerBL;
}

void ApplicationContext::setContainerBL(const ContainerBL& address) {
    std::lock_guard lock(textLock);
    containerBL = address;
}

// Changes the ID in place under one lock and leaves the rest of the address alone. Reading a copy,
// editing it and setting it back could overwrite an address stored in between.
void ApplicationContext::setContainerBLInstanceID(const std::string& instanceID) {
    std::lock_guard lock(textLock);
    containerBL.appletInstanceID = instanceID;
}

std::string ApplicationContext::getApplicationVersion() const {
    std::lock_guard lock(textLock);
    return applicationVersion;
}

std::string ApplicationContext::getDisplayProductVersion() const {
    std::lock_guard lock(textLock);
    return displayProductVersion;
}

std::string ApplicationContext::getProductName() const {
    std::lock_guard lock(textLock);
    return productName;
}

// Both values change under one lock, yet a reader that fetches them through two getters may still
// see the old name with the new version.
void ApplicationContext::setBundleTexts(const std::string& name, const std::string& version) {
    std::lock_guard lock(textLock);
    productName = name;
    applicationVersion = version;
}

void ApplicationContext::setDisplayProductVersion(const std::string& version) {
    std::lock_guard lock(textLock);
    displayProductVersion = version;
}

std::set<std::string> ApplicationContext::getHiddenPanels() const {
    std::lock_guard lock(textLock);
    return hiddenPanels;
}

// Adds to the set and never removes. Names must arrive lower-cased, because the lookup compares
// exactly.
void ApplicationContext::addHiddenPanels(const std::set<std::string>& lowerCaseNames) {
    std::lock_guard lock(textLock);
    hiddenPanels.insert(lowerCaseNames.begin(), lowerCaseNames.end());
}

bool ApplicationContext::isHiddenPanel(const std::string& lowerCaseName) const {
    std::lock_guard lock(textLock);
    return hiddenPanels.count(lowerCaseName) != 0;
}

std::string ApplicationContext::getSelfUpdateDeprecatedBannerText() const {
    std::lock_guard lock(textLock);
    return selfUpdateDeprecatedBannerText;
}

void ApplicationContext::setSelfUpdateDeprecatedBannerText(const std::string& text) {
    std::lock_guard lock(textLock);
    selfUpdateDeprecatedBannerText = text;
}

// The destructor calls this too, after most managers are gone, so deleting a record must not
// depend on them.
void ApplicationContext::clearPrefPanelMetaDataVector() {
    for (auto& record : prefPanelMetaDataVector) {
        record.reset();
    }
    prefPanelMetaDataVector.clear();
}

bool ApplicationContext::createAndInitializeWindow(std::string& windowPtrText) {
    fontManager->registerProcessFonts();
    K3Log(kK3Trace, kCategory, "CreateContainerWindow");
    mainWindow->createMainWindow();
    StringUtils::PtrToNativeStr(mainWindow->getMainWindowViewPtr(), windowPtrText);
    return true;
}

std::string ApplicationContext::sendMessageToProcessExe(const std::string& message,
                                                        const std::string& xmlData, bool isAsync,
                                                        bool mainThread) {
    MessageObject record = rawRecord(message, xmlData, isAsync, mainThread);
    return externalGateway->sendMessageToProcContainer(record);
}

// Despite the name, isAsync goes into the record as the caller gave it.
std::string ApplicationContext::sendSyncMessageToCore(const std::string& message,
                                                      const std::string& xmlData, bool isAsync,
                                                      bool mainThread) {
    MessageObject record = rawRecord(message, xmlData, isAsync, mainThread);
    return externalGateway->sendMessageToCore(record);
}

// With the text "Get %1 or %1", token "%1" and replacement "it", the text becomes "Get it or %1"
// and the result is true; a second call replaces the second token. The inserted text is not
// skipped by a later call, so repeating until false never ends when the replacement contains the
// token.
bool ApplicationContext::getModifiedLocString(std::string& text, const std::string& token,
                                              const std::string& replacement) {
    if (token.empty()) {
        return true;
    }
    size_t at = text.find(token);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, token.size(), replacement);
    return true;
}

// The flags are set before the events are signalled, so a thread woken by them already sees the
// shutdown.
void ApplicationContext::requestThreadsStop() {
    shuttingDown = true;
    stopPseudoProgress = true;
    if (serviceMonitorEvent) {
        BrennUtils::EventUtils::SetEvnt(serviceMonitorEvent);
    }
    // No new wait starts once shuttingDown is set; the current one is
    // superseded, so its thread ends without a recovery.
    std::lock_guard lock(odsAckLock);
    // Under the lock, because a new wait replaces this record; flag and signal must reach the same
    // one. The flag comes first so that the woken thread finds it set.
    if (odsAckEvent) {
        odsAckEvent->superseded = true;
        BrennUtils::EventUtils::SetEvnt(odsAckEvent->event);
    }
}

// The waits run one after another, each with its own bound: a service monitor, two acknowledgement
// threads and one progress thread that all hang take 4 x 5 = 20 seconds. The members are moved
// from, so a repeated call finds null pointers and joinThread returns at once.
void ApplicationContext::stopThreads() {
    requestThreadsStop();
    joinThread(std::move(serviceMonitorThread), "service-monitor", threadsLeftBehind);

    // Taken without allocating: a life ends however short of memory it is.
    std::vector<std::unique_ptr<BrennUtils::NativeThread>> ackThreads;
    std::unique_ptr<BrennUtils::NativeThread> ackThread;
    {
        std::lock_guard lock(odsAckLock);
        // Only the handover happens under the lock. Waiting while holding it would block everyone
        // else who needs it for up to five seconds per thread.
        ackThreads.swap(retiredOdsAckThreads);
        ackThread = std::move(odsAckThread);
    }
    for (auto& thread : ackThreads) {
        joinThread(std::move(thread), "acknowledgement", threadsLeftBehind);
    }
    joinThread(std::move(ackThread), "acknowledgement", threadsLeftBehind);
    joinThread(std::move(pseudoProgressThread), "progress", threadsLeftBehind);
    for (auto& retired : retiredPseudoProgressThreads) joinThread(std::move(retired), "progress", threadsLeftBehind);
    // The loop has moved every thread out, so only null pointers are dropped here.
    retiredPseudoProgressThreads.clear();
}

bool isAppletHidden(const std::string& appletName) {
    if (appletName.empty()) {
        return false;
    }
    // "Fonts_Panel_2" has its first underscore at 5 and gives "fonts". Without an underscore, find
    // returns npos and substr keeps the whole name.
    std::string prefix = StringUtils::ToLower(appletName.substr(0, appletName.find('_')));
    return ApplicationContext::GetInstance()->isHiddenPanel(prefix);
}
