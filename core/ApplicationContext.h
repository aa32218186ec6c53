// The module's one process-wide object: it owns every manager and keeps the
// state that handlers and the module's threads share. Created by the host's
// initialize, destroyed by finalize.
//
// Flags and counters are atomic. The texts that handlers and threads both
// touch (the command line, the business-logic applet's address, the hidden
// panels, the banner text) sit behind textLock and are read and written only
// through their accessors, which hand out copies: the lock is never held
// across a send.
#pragma once

#include "core/BaseContext.h"
#include "core/ContainerBL.h"
#include "core/PrefPanelMetaData.h"
#include "core/TRKEvent.h"
#include "utils/HostCallGate.h"
#include "utils/NativeThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CmdCntrClient;
class DisplayData;
class ErrorListDialogManager;
class ExternalGateway;
class FontManager;
class K3UnifiedErrorListWindowController;
class LocManager;
class MessageHandler;
class NetworkPreferences;
class NotificationManagerClient;
class OdsAckWait;
struct counterItem;
class PreferenceManager;
class StatusBarManager;
class UIContainerMainWindow;
class UIManager;
class UniversalSettingsMenuHandler;
typedef void* Brenn_Event_t;

// Every thread the context starts runs for it (it is the threads' owner): the
// thread works for this life of the module only (see Binding).
class ApplicationContext final : public BaseContext, public BrennUtils::ThreadOwner {
public:
    // The context of the calling thread's life (a thread bound to one, see
    // Binding), else the one context, created on first use.
    static ApplicationContext* GetInstance();
    static bool InstanceExists();
    // The one context, or null; never creates one and ignores bindings.
    static ApplicationContext* CurrentInstance();
    // Deletes the context, on the main thread; nothing happens when there is none.
    static void DestroyInstance();
    // Takes the context out of service without freeing it (a thread of it is
    // still inside a call of the host); the next GetInstance makes a new one.
    static ApplicationContext* ReleaseInstance();
    // Deletes a context on the main thread, bound to it (see Binding); one
    // that ReleaseInstance gave up once none of its threads runs.
    static void Destroy(ApplicationContext* context);

    // For its scope, GetInstance on the calling thread answers this context,
    // and the thread calls the host only while this life's calls are open.
    class Binding {
    public:
        explicit Binding(ApplicationContext* context);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        ApplicationContext* m_previous;
        BrennUtils::HostCallGate::Binding m_hostCalls;
    };

    // ThreadOwner: the threads of this life that still run, and each one's
    // procedure bound to this life.
    void threadStarting() override;
    void threadNotStarted() override;
    void runThread(const std::function<void()>& body) override;
    int threadsRunning() const { return runningThreads.load(); }

    UserProfileData* getUserProfile() override;
    ExternalGateway* getExternalGateway() override;
    // Null once the destructor has deleted it.
    MessageHandler* getMessageHandler();
    LocManager* getLocManager();
    // Fetches the display strings on the first call.
    DisplayData* getDisplayData();
    UIContainerMainWindow* getMainWindow();
    UIManager* getUIManager();
    StatusBarManager* getStatusBarManager();
    ErrorListDialogManager* getErrorListDialogManager();
    PreferenceManager* getPrefsManager();
    FontManager* getFontManager();
    // Rebuilds the settings-menu model first (it may ask the business-logic
    // applet for the panels' menus).
    UniversalSettingsMenuHandler* getUniversalSettingsMenuHandler();
    UniversalSettingsMenuHandler* getUniversalSettingsMenuHandlerWithoutMenuRefresh();

    bool quitEnabled() const { return quitDisableCount.load() < 1; }
    bool preferencesEnabled() const { return preferencesDisableCount.load() < 1; }

    // The shared texts.
    std::string getCommandLineXml() const;
    void setCommandLineXml(const std::string& xml);
    // A copy of the business-logic applet's address; send through the copy.
    ContainerBL getContainerBL() const;
    void setContainerBL(const ContainerBL& address);
    void setContainerBLInstanceID(const std::string& instanceID);
    std::set<std::string> getHiddenPanels() const;
    void addHiddenPanels(const std::set<std::string>& lowerCaseNames);
    bool isHiddenPanel(const std::string& lowerCaseName) const;
    std::string getSelfUpdateDeprecatedBannerText() const;
    void setSelfUpdateDeprecatedBannerText(const std::string& text);

    // Deletes every preference-panel record and empties the list.
    void clearPrefPanelMetaDataVector();

    // Registers the bundle's fonts, creates the main window and writes the
    // view that hosts the main web view as pointer text; always true.
    bool createAndInitializeWindow(std::string& windowPtrText);
    // Raw sends to the host's process container and to its core, with the
    // flags as given and no source identity; "" without a reply.
    std::string sendMessageToProcessExe(const std::string& message, const std::string& xmlData,
                                        bool isAsync, bool mainThread);
    std::string sendSyncMessageToCore(const std::string& message, const std::string& xmlData,
                                      bool isAsync, bool mainThread);
    // Replaces the first occurrence of token; true for an empty token (text
    // unchanged), false when the token is missing.
    static bool getModifiedLocString(std::string& text, const std::string& token,
                                     const std::string& replacement);
    // The self-update-deprecation banner from the feature service's details;
    // always true.
    bool handleSelfUpdateDeprecatedBanner(const std::string& detailsXml);
    // The feature flags that the business-logic applet forwards; false only
    // when the XML does not parse.
    bool parseUserContextData(const std::string& featureXml);

    // Analytics through the business-logic applet; always on the one context.
    void sendAnalytics(Analytics::TRKEvent& event);
    // The status-item click with its icon-state word.
    void sendTSIconClickAnalytics(const std::string& state);
    // Counts an end of the embedded browser's helper process: false for the
    // first ten, then each time the failure is reported and the quit confirmed.
    bool handleCEFHelperTerminateSignal();
    // The update dialog, once in the life of the module and only while an
    // update is available.
    void showUpdateDialog();

    // Desktop-service supervision (core/ServiceSupervisor.cpp).
    static void serviceMonitorThreadProc(void* context);
    void periodicPingCallback(counterItem& item);
    // One ping cycle; false when pinging is off.
    bool sendPeriodicPingMessageToService();
    // True when no service ran and one was launched now.
    bool launchODSIfNotRunning();
    // False only when a killed service did not go.
    bool launchODSExecutable(const bool& kill);
    // Starts the executable with a fresh acknowledgement wait; always true.
    bool launchODSExecutableHelper();
    // Argument: the thread's own wait record (see startOdsAckWait).
    static void threadWaitingForODSAck(void* record);
    // Replaces the acknowledgement wait with a new one and starts its thread;
    // nothing once shutting down.
    void startOdsAckWait();
    // Signals the current acknowledgement wait, if there is one.
    void signalOdsAckEvent();

    // Marks the shutdown and wakes the service-monitor and acknowledgement
    // threads' waits, without waiting for them.
    void requestThreadsStop();
    // Before the context is destroyed: requestThreadsStop, then stops and
    // waits for each thread (bounded). A thread still running when its bound
    // passes is kept in threadsLeftBehind. The calling thread, when it is one
    // of them, is neither waited for nor kept. Safe to call more than once.
    void stopThreads();

    // Members in the order of the context's data model.
    std::unique_ptr<ExternalGateway> externalGateway;
    UIContainerMainWindow* mainWindow = nullptr;  // released with UIContainerMainWindow::deleteObject
    std::unique_ptr<MessageHandler> messageHandler;
    std::unique_ptr<StatusBarManager> statusBarManager;
    std::unique_ptr<ErrorListDialogManager> errorListDialogManager;
    std::unique_ptr<LocManager> locManager;
    std::unique_ptr<PreferenceManager> prefsManager;
    std::unique_ptr<DisplayData> displayData;
    std::unique_ptr<UniversalSettingsMenuHandler> universalSettingsMenuHandler;
    // The context's own font registrar, apart from the exported one.
    std::unique_ptr<FontManager> fontManager;
    std::atomic<int> cefHelperCountDueToRelaunch{0};
    std::atomic<bool> windowVisible{false};
    std::atomic<bool> type3WindowShown{false};  // the separate sign-in window is open
    std::string appletDir;  // "//CommandLineArguments/appletDIR", stored by initialize
    std::string isHighDPI;  // "//CommandLineArguments/isHighDPI", stored by initialize
    std::unique_ptr<UserProfileData> userProfile;
    std::unique_ptr<NetworkPreferences> networkPreferences;
    // Guards the three sets of asset-server settings below: sign-in loads them
    // and the asset drive reads them on the host's threads. Never held across a send.
    std::mutex oxmLock;
    // The user's own asset-server settings.
    std::string oxmHost, oxmPort, oxmDrive, oxmUseSsl, oxmDamRoot;
    // Asset-server settings from the feature service and from the administrator.
    std::string fxsOxmHost, fxsOxmPort, fxsOxmDrive, fxsOxmUseSsl, fxsOxmDamRoot;
    std::string adminOxmHost, adminOxmPort, adminOxmDrive, adminOxmUseSsl, adminOxmDamRoot;
    std::atomic<bool> alwaysUpToDateFeatureEnabled{true};
    std::atomic<int> windowSizeMode{0};  // 1: small screen
    std::atomic<int> attachMode{1};      // 1: attached to the menu bar ("Menu"), 0: "Window"
    std::atomic<int> connectivityState{1};  // the state last reported by "GoOffline"
    std::atomic<int> selfUpdateDeprecatedBannerState{0};  // 1 while the banner is due

private:
    std::string selfUpdateDeprecatedBannerText;  // behind textLock: with the OS name filled in

public:
    std::atomic<int> activeContainer{0};  // 1: a modal container, 2: a full-screen one
    // Quit is blocked while it is 1 or more.
    std::atomic<int> quitDisableCount{1};
    std::atomic<bool> headlessMode{false};
    // Preferences are blocked while it is 1 or more.
    std::atomic<int> preferencesDisableCount{0};
    std::atomic<bool> signOutDisabled{false};
    std::atomic<bool> mainWindowHideEnabled{true};
    std::atomic<bool> signInComplete{false};
    std::atomic<bool> fxsOxmEnabled{false};
    std::atomic<bool> signedInOnce{false};
    std::atomic<bool> fxsAutoMountEnabled{false};
    std::atomic<bool> oxmLoginScreenShown{false};
    std::atomic<bool> oxmUriMountRequested{false};
    std::atomic<bool> oxmAlertShowing{false};
    std::atomic<bool> idxViewShown{false};
    std::atomic<bool> homePanelBadgingEnabled{false};  // feature flag "homePanelBadging"

private:
    ContainerBL containerBL;  // behind textLock

public:
    // The bundle's values once the main window exists, and the version the
    // core reports; start-ups and the preferences write them while queries on
    // the host's threads read them.
    std::string getApplicationVersion() const;
    std::string getDisplayProductVersion() const;
    std::string getProductName() const;
    void setBundleTexts(const std::string& name, const std::string& version);
    void setDisplayProductVersion(const std::string& version);

private:
    // Behind textLock.
    std::string applicationVersion = "1.0.0";
    std::string displayProductVersion = "4.3.0.256";
    std::string productName = "Tessaro";
    std::string commandLineXml;

public:
    std::atomic<bool> filesEnabled{false};
    // Quit accepted; ends the service-monitor thread.
    std::atomic<bool> shuttingDown{false};

private:
    std::set<std::string> hiddenPanels;  // behind textLock: lower-cased panel-name prefixes

public:
    std::vector<std::unique_ptr<PrefPanelMetaData>> prefPanelMetaDataVector;
    std::atomic<bool> quitInProgress{false};
    std::atomic<bool> quitDialogShown{false};
    std::atomic<bool> relaunchDialogShown{false};
    std::atomic<bool> updateAvailable{false};
    std::atomic<bool> updateDialogShown{false};
    // The module's threads; the context owns them and joins them in stopThreads.
    std::unique_ptr<BrennUtils::NativeThread> serviceMonitorThread;
    std::unique_ptr<BrennUtils::NativeThread> odsAckThread;
    std::unique_ptr<BrennUtils::NativeThread> pseudoProgressThread;
    // Pseudo-progress threads already told to stop, not yet joined (the
    // progress handler only; joined by stopThreads).
    std::vector<std::unique_ptr<BrennUtils::NativeThread>> retiredPseudoProgressThreads;
    std::atomic<bool> stopPseudoProgress{false};
    std::atomic<int> pseudoProgressValue{0};
    Brenn_Event_t serviceMonitorEvent = nullptr;  // auto-reset, wakes the service monitor
    // The current acknowledgement wait; its thread shares it.
    std::shared_ptr<OdsAckWait> odsAckEvent;
    // Acknowledgement threads that a newer wait replaced; joined once they end.
    std::vector<std::unique_ptr<BrennUtils::NativeThread>> retiredOdsAckThreads;
    // Threads that stopThreads gave up waiting for (see threadsRunning).
    std::vector<std::unique_ptr<BrennUtils::NativeThread>> threadsLeftBehind;
    // Guards odsAckThread, odsAckEvent and retiredOdsAckThreads, which are replaced together.
    std::mutex odsAckLock;
    std::atomic<int> pingMissCount{0};
    std::atomic<int> odsLaunchCountDueToPingMiss{0};
    std::atomic<int> odsLaunchCountDueToAckMiss{0};
    std::atomic<bool> pingEnabled{false};
    // Made by the start-up workflow before the service monitor starts.
    std::unique_ptr<CmdCntrClient> cmdCntrClient;
    std::unique_ptr<NotificationManagerClient> notificationManagerClient;
    std::atomic<bool> stageRedirectedColour{false};
    // Set by finalize: processMessage then answers the empty text.
    std::atomic<bool> finalizing{false};
    std::atomic<bool> avatarFeatureEnabled{true};  // feature flag "AvatarFeature"

    // What else belongs to one life of the module, so that a later initialize
    // in this process starts afresh: the web UI's manager (panels, views and
    // their GUIDs), the shared error-list window and the web-view re-creations
    // that "UICreationFailed" may still make (a sign-out sets it to 0).
    std::unique_ptr<UIManager> uiManager;
    std::unique_ptr<K3UnifiedErrorListWindowController> sharedErrorListWindowController;
    std::atomic<int> viewRecreateBudget{3};

private:
    ApplicationContext();
    ~ApplicationContext();
    ApplicationContext(const ApplicationContext&) = delete;
    ApplicationContext& operator=(const ApplicationContext&) = delete;

    mutable std::mutex textLock;
    std::atomic<int> runningThreads{0};
};

// Whether the panel applet is hidden: its name up to the first "_",
// lower-cased, is one of the context's hidden panels. False for "".
bool isAppletHidden(const std::string& appletName);
