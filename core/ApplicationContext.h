// The module's one process-wide object: it owns every manager and keeps the
// state that handlers and the module's threads share. Created by the host's
// initialize, destroyed by finalize.
#pragma once

#include "core/BaseContext.h"
#include "core/ContainerBL.h"
#include "core/TRKEvent.h"
#include "preferences/NetworkPreferences.h"

#include <atomic>
#include <memory>
#include <string>

class ExternalGateway;
class MessageHandler;
class NotificationManagerClient;

class ApplicationContext final : public BaseContext {
public:
    // The one context, created on first use.
    static ApplicationContext* GetInstance();
    static bool InstanceExists();
    // Deletes the context; nothing happens when there is none.
    static void DestroyInstance();

    UserProfileData* getUserProfile() override;
    ExternalGateway* getExternalGateway() override;
    // Null once the destructor has deleted it.
    MessageHandler* getMessageHandler();

    bool quitEnabled() const { return quitDisableCount.load() < 1; }

    // Analytics through the business-logic applet; always on the one context.
    void sendAnalytics(Analytics::TRKEvent& event);
    // The status-item click with its icon-state word.
    void sendTSIconClickAnalytics(const std::string& state);

    // Members in the order of the context's data model; managers that are not
    // here yet take their places between these.
    std::unique_ptr<ExternalGateway> externalGateway;
    // mainWindow
    std::unique_ptr<MessageHandler> messageHandler;
    // statusBarManager, errorListDialogManager
    // locManager, prefsManager, displayData
    // universalSettingsMenuHandler, fontManager, cefHelperCountDueToRelaunch, windowVisible,
    // type3WindowShown
    std::string appletDir;  // "//CommandLineArguments/appletDIR", stored by initialize
    std::string isHighDPI;  // "//CommandLineArguments/isHighDPI", stored by initialize
    UserProfileData* userProfile = nullptr;
    NetworkPreferences networkPreferences;  // type 0, empty strings
    // oxmHost ... windowSizeMode, attachMode
    int connectivityState = 1;  // the state last reported by "GoOffline"
    // selfUpdateDeprecatedBannerState ... activeContainer
    // Quit is blocked while it is 1 or more.
    std::atomic<int> quitDisableCount{1};
    // headlessMode ... idxViewShown
    std::atomic<bool> homePanelBadgingEnabled{false};  // feature flag "homePanelBadging"
    ContainerBL containerBL;
    std::string applicationVersion = "1.0.0";
    std::string displayProductVersion = "4.3.0.256";
    // productName ... cmdCntrClient
    std::unique_ptr<NotificationManagerClient> notificationManagerClient;
    // stageRedirectedColour
    // Set by finalize: processMessage then answers the empty text.
    std::atomic<bool> finalizing{false};
    // avatarFeatureEnabled

private:
    ApplicationContext();
    ~ApplicationContext();
    ApplicationContext(const ApplicationContext&) = delete;
    ApplicationContext& operator=(const ApplicationContext&) = delete;
};
