/*
 * Keeps preferences as text in a locked cache in front of the store clients, and tells the
 * business-logic applet about changes. init makes the clients and has to run before
 * loadPreferences, because a load without a client caches an empty text instead of the default.
 * Loads copy from the store into the cache, and saves write out what the cache holds, so a new
 * value goes through setCachedPref first. Proxy calls pass on to the network record in the
 * application context, and the window's show and close events go out to the registered preference
 * panels.
 */
#include "preferences/PreferenceManager.h"

#include "core/ApplicationContext.h"
#include "core/ContainerBL.h"
#include "core/ExternalGateway.h"
#include "core/MessageObject.h"
#include "utils/XMLParser.h"

#include <iterator>
#include <utility>
#include <vector>

const char* const PreferenceManager::kGeneralDomain = K3_GENERAL_DOMAIN;
const char* const PreferenceManager::kOxmDomain = K3_OXM_DOMAIN;
const char* const PreferenceManager::kContainerDomain = K3_CONTAINER_DOMAIN;

namespace {

// This key takes its own path: it is loaded from the container domain and saved by a message to
// the applet, not through a store client. It is absent from the table below, so loadPreferences
// does not load it.
constexpr const char* kAlwaysUpToDateKey = "keepAppAlwaysUpToDate";

// One row of the load table; its three values go unchanged to loadGeneralPref. Saving does not
// consult the table, so a caller of saveGeneralPref supplies the global flag itself.
struct GeneralKey {
    const char* key;
    const char* defaultValue;
    bool global;
};

// The general keys in the order they are loaded.
constexpr GeneralKey kGeneralKeys[] = {
    {"launchAtLogin", "true", true},
    {"showIconInMenuBar", "true", false},
    {"attachWindowToMenuBar", "true", true},
    {"showOSNotifications", "true", false},
    {"showNotifications", "true", false},
    {"loginToOxmAssets", "false", true},
    {"mountAtLogin", "false", true},
    {"lastTabVisited", "HomePanel_UI", false},
    {"quitShownToUser", "ON", false},
    {"selfUpdateDeprecatedBannerCancelClicked", "false", false},
};

// "<message><NAME>TEXT</NAME></message>"
std::string messageWith(const std::string& name, const std::string& text) {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    std::string out;
    if (parser.initWithXMLString("<message/>") && parser.getRootNode(root)) {
        parser.addChildToNode(name, text, root);
        parser.getXMLString(out);
    }
    return out;
}

} // namespace

// Describes the calling applet as the source and the preference store as the target; the clients
// differ only in domain and encryption. Without a gateway the source fields keep their initial
// values, and a client is still made.
std::unique_ptr<PrefsManagerWrapper> PreferenceManager::makeStoreClient(ExternalGateway* gateway, const char* domain,
                                                                        bool encrypted) {
    PrefsManagerClientInfo info;
    if (gateway) {
        info.sourceID = gateway->getAppletID();
        info.sourceVersion = gateway->getAppletVersion();
        info.sourceInstanceID = gateway->getAppletInstanceID();
    }
    info.targetID = "K3Prefs_CoreExt";
    info.targetVersion = "1.0";
    info.appID = domain;
    info.encrypted = encrypted;
    return std::make_unique<PrefsManagerWrapper>(gateway, info);
}

// The clients are released in this fixed order, ahead of the other members, whatever order the
// class declares them in.
PreferenceManager::~PreferenceManager() {
    m_generalPrefs.reset();
    m_encryptedGeneralPrefs.reset();
    m_oxmPrefs.reset();
    m_containerPrefs.reset();
}

// Two clients share the general domain, one encrypted and one plain; loadGeneralPref and
// saveGeneralPref use the plain one. A second call replaces the clients made before.
void PreferenceManager::init(ExternalGateway* gateway) {
    m_encryptedGeneralPrefs = makeStoreClient(gateway, kGeneralDomain, true);
    m_generalPrefs = makeStoreClient(gateway, kGeneralDomain, false);
    m_oxmPrefs = makeStoreClient(gateway, kOxmDomain, false);
    m_containerPrefs = makeStoreClient(gateway, kContainerDomain, false);
    m_signOutAlertShowing = false;
}

void PreferenceManager::loadPreferences() {
    for (const GeneralKey& entry : kGeneralKeys) {
        loadGeneralPref(entry.key, entry.defaultValue, entry.global);
    }
    loadOxmPref();
}

// The value returned is also the one cached. With no client the default is not applied: both are
// empty.
std::string PreferenceManager::loadGeneralPref(std::string key, std::string defaultValue, bool global) {
    PrefsManagerWrapper* client =
        key == kAlwaysUpToDateKey ? m_containerPrefs.get() : m_generalPrefs.get();
    std::string value;
    if (client) {
        client->getValue(key, defaultValue, value, global);
    }
    setCachedPref(key, value);
    return value;
}

// Takes no value, only the key: the cache must already hold the new text.
// handleOxmUriHandlerMount, for example, caches "true" for loginToOxmAssets and then saves it.
void PreferenceManager::saveGeneralPref(std::string key, bool global) {
    std::string value = getCachedPref(key);
    ContainerBL containerBL = ApplicationContext::GetInstance()->getContainerBL();
    if (key == kAlwaysUpToDateKey) {
        // The applet gets the new state as "<message><state>true</state></message>"; the return
        // skips both the store write and the ClearPrefCache message.
        containerBL.sendMessageToBL("updateSelfUpdateCheckBoxEnum", messageWith("state", value), true);
        return;
    }
    if (m_generalPrefs) {
        m_generalPrefs->setValue(key, value, true, global);
    }
    // Follows the store write, and goes out even when there is no client to write with.
    containerBL.sendMessageToBL("ClearPrefCache", messageWith("global", global ? "1" : "0"), false);
}

void PreferenceManager::saveOxmPrefChecks(std::string key, bool global) {
    if (m_oxmPrefs) {
        m_oxmPrefs->setValue(key, getCachedPref(key), true, global);
    }
}

std::string PreferenceManager::loadOxmPrefChecks(std::string key, std::string defaultValue, bool global) {
    std::string value;
    if (m_oxmPrefs) {
        m_oxmPrefs->getValue(key, defaultValue, value, global);
    }
    setCachedPref(key, value);
    return value;
}

// Loads the user's own server settings into the cache and the application context. An empty host
// there lets getOxmPreferences fall through to the pushed sets.
void PreferenceManager::loadOxmPref() {
    ApplicationContext* context = ApplicationContext::GetInstance();
    std::pair<const char*, std::string*> userSet[] = {
        {"oxmHost", &context->oxmHost},
        {"oxmPort", &context->oxmPort},
        {"oxmDrive", &context->oxmDrive},
        {"useSsl", &context->oxmUseSsl},
    };
    // The values are gathered here first, so the store is not called with oxmLock held and the
    // four context fields then change together under it.
    std::string values[std::size(userSet)];
    for (size_t i = 0; i < std::size(userSet); ++i) {
        if (m_oxmPrefs) {
            m_oxmPrefs->getValue(userSet[i].first, "", values[i], false);
        }
        setCachedPref(userSet[i].first, values[i]);
    }
    {
        std::lock_guard guard(context->oxmLock);
        for (size_t i = 0; i < std::size(userSet); ++i) *userSet[i].second = values[i];
    }
    // The empty default serves as a marker for a setting that has no stored value yet; it is then
    // turned on and stored. A stored "false" is not empty and stays as it is. The cache is set
    // before the save because the save reads its value from there.
    if (loadGeneralPref("createFinderSidebar", "", true).empty()) {
        setCachedPref("createFinderSidebar", "true");
        saveGeneralPref("createFinderSidebar", true);
    }
}

std::string PreferenceManager::getCachedPref(const std::string& key) {
    std::lock_guard lock(m_cacheLock);
    // An unknown key reads as "", and the lookup adds it to the map, so it appears in later copies
    // from getPrefCache. This is also why the method cannot be const.
    return m_prefCache[key];
}

void PreferenceManager::setCachedPref(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_cacheLock);
    m_prefCache[key] = value;
}

// Returns a copy, so the caller can walk it without the lock and does not see later changes.
std::map<std::string, std::string> PreferenceManager::getPrefCache() const {
    std::lock_guard lock(m_cacheLock);
    return m_prefCache;
}

void PreferenceManager::cacheNetworkPreferences(std::string xml) {
    // The network record has its own lock, so none is taken here.
    ApplicationContext::GetInstance()->networkPreferences->parseNetworkPrefs(std::move(xml));
}

std::string PreferenceManager::getNetworkPreferences() {
    return ApplicationContext::GetInstance()->networkPreferences->getNetworkPrefsString();
}

void PreferenceManager::setProxyPrefsType(const NetworkPreferences::PreferenceType& type) {
    ApplicationContext::GetInstance()->networkPreferences->setProxyType(type);
}

void PreferenceManager::setProxyPrefsServer(const std::string& server) {
    ApplicationContext::GetInstance()->networkPreferences->setProxyServer(server);
}

void PreferenceManager::showProxyDialog(const MessageObject&) {}

void PreferenceManager::onCloseClicked() {
    // The fixed address, without an instance ID.
    ContainerBL().saveNetworkPrefs(getNetworkPreferences());
    // The panels hear of the closing only after the proxy settings have been handed to the applet.
    sendToPreferencePanels("OnClosePreferences");
}

void PreferenceManager::onShowWindow() { sendToPreferencePanels("OnShowPreferences"); }

// Sends the message to each registered panel in turn, in the order of the vector; null entries are
// skipped.
void PreferenceManager::sendToPreferencePanels(const std::string& message) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    // The records are copied before the first send. A synchronous send can let other code run that
    // adds or removes panels, and a loop over the shared vector itself would then be left with
    // invalid iterators.
    std::vector<PrefPanelMetaData> panels;
    for (const auto& record : context->prefPanelMetaDataVector) {
        if (record) {
            panels.push_back(*record);
        }
    }
    for (const PrefPanelMetaData& panel : panels) {
        // A fresh message for each panel, so nothing set for one recipient is carried over to the
        // next.
        MessageObject record;
        record.targetID = panel.appletID;
        record.targetVersion = panel.appletVersion;
        record.targetInstanceID = panel.appletInstanceID;
        record.message = message;
        context->getExternalGateway()->sendSyncMessageToApplet(record);
    }
}
