// The module's model of its settings. Every value lives in the host's
// preference store, one client per preference domain; the model keeps a cache
// of what it loaded or what the views changed, knows the general keys with
// their defaults, saves changed values and tells the business-logic applet.
//
// The cache is shared with the service monitor's self-sent sign-in, so it
// sits behind a lock that is never held across a send: read and write it
// through getCachedPref and setCachedPref.
#pragma once

#include "core/PrefsManagerWrapper.h"
#include "preferences/NetworkPreferences.h"
#include "preferences/OxmPreferences.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class ExternalGateway;
class MessageObject;

class PreferenceManager {
public:
    // The preference domains: the product's application identifier and two
    // sub-domains of it.
    static const char* const kGeneralDomain;
    static const char* const kOxmDomain;
    static const char* const kContainerDomain;

    PreferenceManager() = default;
    ~PreferenceManager();
    PreferenceManager(const PreferenceManager&) = delete;
    PreferenceManager& operator=(const PreferenceManager&) = delete;

    // A client of the preference store for one domain, with the gateway's
    // identity as it is now.
    static std::unique_ptr<PrefsManagerWrapper> makeStoreClient(ExternalGateway* gateway, const char* domain,
                                                                bool encrypted);

    // Builds the four store clients with the gateway's identity as it is now.
    void init(ExternalGateway* gateway);

    // The general keys with their defaults, then the asset-server settings.
    void loadPreferences();
    // Asks the store (the container domain for "keepAppAlwaysUpToDate") and
    // caches its reply, whatever it is; returns it.
    std::string loadGeneralPref(std::string key, std::string defaultValue, bool global);
    // Stores the cached value and sends the "ClearPrefCache" notice; for
    // "keepAppAlwaysUpToDate" only sends "updateSelfUpdateCheckBoxEnum".
    void saveGeneralPref(std::string key, bool global);
    PrefsManagerWrapper* getAlwaysUpToDatePrefsWrapper() { return m_containerPrefs.get(); }
    void saveOxmPrefChecks(std::string key, bool global);
    std::string loadOxmPrefChecks(std::string key, std::string defaultValue, bool global);
    // The user's asset-server settings into the context, and "createFinderSidebar",
    // which becomes "true" (and is saved) while it is empty.
    void loadOxmPref();

    // Asset-server settings (PreferenceManagerOxm.cpp). The setters replace one
    // field of the user's set in the context; saveOxmPreferences writes it.
    void saveOxmPreferences();
    void setOxmHostPrefs(std::string host);
    void setOxmPortPrefs(std::string port);
    void setOxmDrivePrefs(std::string drive);
    void setOxmUseSslPrefs(std::string useSsl);
    // The user's set when it has a host, else the administrator's, else the
    // feature service's, else the built-in defaults.
    OxmPreferences getOxmPreferences();
    // Mounts the drive when both switches say so and nothing is mounted; 0.
    int tryAutomount();
    // Requests to the business-logic applet about the asset drive.
    std::string isOxmDriveMounted();  // the mounted drive's root, "" when none
    void OxmAutoMountOnUiLaunch();
    void onSignInOXMClicked();
    std::string onMountOxmAssets();
    void sendOxmPrefsToBL();
    void onUnMountOxmAssets();
    void onOxmSignOutClicked();
    std::string fetchCredentials();

    // Account links and the sign-out confirmation (PreferenceManagerLinks.cpp).
    void onManageAccountLinkClick(bool sendAnalytics);
    void onProfilePicClicked();
    void onSelfUpdateDeprecatedLearnMoreLinkClick();
    void onPreferencesHelpClicked();
    void onVersionStringClicked();
    // Asks the user to confirm; the alert's answer goes to the business-logic
    // applet. Returns when the alert has ended; ignored while one is up.
    void onSignOutClicked();

    // A key never loaded reads as "" and leaves an empty entry behind.
    std::string getCachedPref(const std::string& key);
    void setCachedPref(const std::string& key, const std::string& value);
    std::map<std::string, std::string> getPrefCache() const;

    // The proxy settings that the module holds for its sibling applets, in
    // the application context's record.
    void cacheNetworkPreferences(std::string xml);
    std::string getNetworkPreferences();
    void setProxyPrefsType(const NetworkPreferences::PreferenceType& type);
    void setProxyPrefsServer(const std::string& server);
    void showProxyDialog(const MessageObject& message);
    // Hands the settings to the business-logic applet, then tells every
    // preference panel that the preferences closed.
    void onCloseClicked();
    // Tells every preference panel that the preferences are shown.
    void onShowWindow();

    std::unique_ptr<PrefsManagerWrapper> m_generalPrefs;
    std::unique_ptr<PrefsManagerWrapper> m_encryptedGeneralPrefs;
    std::unique_ptr<PrefsManagerWrapper> m_oxmPrefs;
    std::unique_ptr<PrefsManagerWrapper> m_containerPrefs;

private:
    void sendToPreferencePanels(const std::string& message);

    mutable std::mutex m_cacheLock;
    std::map<std::string, std::string> m_prefCache;

public:
    // Re-entrance guard of the sign-out confirmation.
    std::atomic<bool> m_signOutAlertShowing{false};
};
