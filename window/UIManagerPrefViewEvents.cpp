// Events of the general preferences tab and of the self-update-deprecation
// banner, turned into calls on the preference model, messages and analytics.
#include "utils/LogText.h"
#include "window/UIManager.h"

#include "core/AnalyicsClient.h"
#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "preferences/PreferenceManager.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"

#include <map>

namespace {

constexpr const char* kCategory = "UIManager";

// The extra map is passed by address, so the pointer is only good for the length of this call when
// a caller hands in a temporary, as both banner handlers do.
void trackEvent(const std::string& name, const std::map<std::string, std::string>& extra) {
    AnalyicsClient(ApplicationContext::GetInstance())
        .trackEvent(name, AnalyicsClient::AnalyticsMoreInfo(), &extra, "", "NULL_SUB_CODE");
}

// Does nothing while there is no main window, so callers need no check of their own.
void removeSidebarIcon() {
    if (UIContainerMainWindow* window = ApplicationContext::GetInstance()->getMainWindow()) {
        window->removeSidebarIcon();
    }
}

void createSidebarIcon() {
    if (UIContainerMainWindow* window = ApplicationContext::GetInstance()->getMainWindow()) {
        window->createSidebarIcon();
    }
}

// Mounted means that isOxmDriveMounted returns something non-empty. Each call asks the preference
// manager again, so the answer can differ before and after a mount or sign-out.
bool isMounted(PreferenceManager* prefs) { return !prefs->isOxmDriveMounted().empty(); }

// The asset-server dialog's fields into the user's set, then the store.
std::string saveOxmPreferences(BrennUtils::XMLParser& parser, PreferenceManager* prefs) {
    // All four fields are read before the first setter runs, so a failed query leaves the
    // preferences as they were. If only driveLetter fails, the host and port already read are
    // dropped and the driveLetter text is returned.
    std::string host, port, drive, useSsl;
    if (!parser.stringValueForXQuery("//hostName", host)) {
        return "Failed to parse OXM Preferences hostName";
    }
    if (!parser.stringValueForXQuery("//portNumber", port)) {
        return "Failed to parse OXM Preferences portNumber";
    }
    if (!parser.stringValueForXQuery("//driveLetter", drive)) {
        return "Failed to parse OXM Preferences driveLetter";
    }
    if (!parser.stringValueForXQuery("//useSSL", useSsl)) {
        return "Failed to parse OXM Preferences useSSL";
    }
    // The setters come first because saveOxmPreferences takes no arguments and relies on what they
    // have set.
    prefs->setOxmHostPrefs(host);
    prefs->setOxmPortPrefs(port);
    prefs->setOxmDrivePrefs(drive);
    prefs->setOxmUseSslPrefs(useSsl);
    prefs->saveOxmPreferences();
    return "Success";
}

} // namespace

// Only asks for the sign-out: the message is sent asynchronously and this method does not wait for
// an outcome.
void UIManager::requestSignOut() {
    MessageObject record;
    record.targetID = "K3Container_UINative";
    record.targetVersion = "1.0";
    record.message = "onSignOutClicked";
    record.mainThread = true;
    ApplicationContext::GetInstance()->getExternalGateway()->sendAsyncMessageToApplet(record);
}

// Both UserAction and Value must be readable, even for actions that ignore the value: signOut
// without a Value element returns "Failure". The switches are tried first, then the chain of
// single actions.
std::string UIManager::HandleMessgeFromGeneralPrefView(const std::string& xmlData) {
    K3Log(kK3Debug, kCategory, "HandleMessgeFromGeneralPrefView....%s", logSafe(xmlData));
    BrennUtils::XMLParser parser;
    std::string action, value;
    if (!parser.initWithXMLString(xmlData) || !parser.stringValueForXQuery("//UserAction", action) ||
        !parser.stringValueForXQuery("//Value", value)) {
        return "Failure";
    }
    ApplicationContext* context = ApplicationContext::GetInstance();
    PreferenceManager* prefs = context->getPrefsManager();

    // The switches: the cache takes the new value, then the store.
    struct Switch {
        const char* action;
        const char* key;
        // Handed to saveGeneralPref as its second argument; of the four switches only
        // showNotifications passes false.
        bool global;
    };
    static const Switch kSwitches[] = {
        {"launchAtLogin", "launchAtLogin", true},
        {"attachWindowToMenuBar", "attachWindowToMenuBar", true},
        {"showNotifications", "showNotifications", false},
        {"mountAtLogin", "mountAtLogin", true},
    };
    // A match returns at once, so a name listed in the table never reaches the chain below.
    for (const Switch& entry : kSwitches) {
        if (action == entry.action) {
            prefs->setCachedPref(entry.key, value);
            prefs->saveGeneralPref(entry.key, entry.global);
            return "Success";
        }
    }

    if (action == "signOut") {
        requestSignOut();
    } else if (action == "versionStringClicked") {
        prefs->onVersionStringClicked();
    } else if (action == "alwaysUpToDate") {
        // The stored key differs from the action name, and the value is translated: exactly "true"
        // becomes "ON", anything else, "TRUE" included, becomes "OFF".
        prefs->setCachedPref("keepAppAlwaysUpToDate", value == "true" ? "ON" : "OFF");
        prefs->saveGeneralPref("keepAppAlwaysUpToDate", true);
    } else if (action == "manageAccountClicked") {
        prefs->onManageAccountLinkClick(true);
    } else if (action == "profilePicClicked") {
        prefs->onProfilePicClicked();
    } else if (action == "selfUpdateDeprecatedLearnMoreClicked") {
        prefs->onSelfUpdateDeprecatedLearnMoreLinkClick();
        // The banner's handler sends the same event name; Click_Through tells the two sources
        // apart.
        trackEvent("TSRC_UPDATE_DEPRECATE_BANNER_LINK_CLICK", {{"Click_Through", "Preferences"}});
    } else if (action == "oxmLogin") {
        prefs->setCachedPref("loginToOxmAssets", value);
        if (value == "true") {
            prefs->onSignInOXMClicked();
        } else {
            // Local sign-in state is reset before onOxmSignOutClicked runs, so the mount check
            // sees the drive as it was before the sign-out.
            m_oxmLoginFlag = false;
            if (isMounted(prefs)) {
                m_oxmMountState = 0;
            }
            removeSidebarIcon();
            prefs->onOxmSignOutClicked();
        }
        prefs->saveGeneralPref("loginToOxmAssets", true);
    } else if (action == "createSidebarIcon") {
        prefs->setCachedPref("createFinderSidebar", value);
        // The icon needs both the wish and a mounted drive. With "true" and no drive it is
        // removed, yet the preference is still saved as "true".
        if (value == "true" && isMounted(prefs)) {
            createSidebarIcon();
        } else {
            removeSidebarIcon();
        }
        prefs->saveGeneralPref("createFinderSidebar", true);
    } else if (action == "mountOXMAssets") {
        // A toggle: the value is not used.
        if (isMounted(prefs)) {
            prefs->onUnMountOxmAssets();
            m_oxmMountState = 0;
            removeSidebarIcon();
        } else {
            prefs->onMountOxmAssets();
            m_oxmMountState = 1;
        }
    } else if (action == "signOutFromOXM") {
        prefs->onOxmSignOutClicked();
        removeSidebarIcon();
    } else if (action == "oxmAccountPrefClick") {
        // Loading comes first so that the copy taken next, and the dialog filled from it, show the
        // loaded settings.
        prefs->loadOxmPref();
        const OxmPreferences oxm = prefs->getOxmPreferences();
        BrennUtils::XMLParser notice;
        ODNode root = nullptr;
        if (notice.initWithXMLString("<data/>") && notice.getRootNode(root)) {
            notice.addChildToNode("messageName", "ShowOXMPreferenceDialog", root);
            notice.addChildToNode("hostName", oxm.host, root);
            notice.addChildToNode("portNumber", oxm.port, root);
            // The dialog receives this setting as oxmUseSSL, while saveOxmPreferences reads it
            // back as useSSL; the two names are not interchangeable.
            notice.addChildToNode("oxmUseSSL", oxm.useSsl, root);
            notice.addChildToNode("isOxmDriveMounted", isMounted(prefs) ? "true" : "false", root);
            std::string payload;
            notice.getXMLString(payload);
            sendMessageToUI("ManageGeneralPreferences", payload, true);
        }
    } else if (action == "saveOXMPreferences") {
        // The caller gets the helper's own text, so a failure here names the field instead of the
        // plain "Failure". The parser already holds the message and is queried again.
        return saveOxmPreferences(parser, prefs);
    } else if (action == "handleOXMCancel") {
        context->oxmLoginScreenShown = false;
        context->oxmUriMountRequested = false;
    } else if (action == "fetchOXMCredential") {
        prefs->fetchCredentials();
    }
    // An unknown action also ends here, so "Success" means the message was readable, not that
    // something was done.
    return "Success";
}

// Unlike the preferences tab's handler, this one needs no Value element.
std::string UIManager::HandleMessagesFromSelfUpdateDeprecatedBanner(const std::string& xmlData) {
    K3Log(kK3Debug, kCategory, "HandleMessagesFromSelfUpdateDeprecatedBanner....%s", logSafe(xmlData));
    BrennUtils::XMLParser parser;
    std::string action;
    if (!parser.initWithXMLString(xmlData) || !parser.stringValueForXQuery("//UserAction", action)) {
        return "Failure";
    }
    PreferenceManager* prefs = ApplicationContext::GetInstance()->getPrefsManager();
    if (action == "selfUpdateDeprecatedLearnMoreClicked") {
        prefs->onSelfUpdateDeprecatedLearnMoreLinkClick();
        trackEvent("TSRC_UPDATE_DEPRECATE_BANNER_LINK_CLICK", {{"Click_Through", "Banner"}});
    } else if (action == "selfUpdateDeprecatedCancelClicked") {
        // Straight to the store: the banner's own setting needs no notice to
        // the business-logic applet.
        prefs->setCachedPref("selfUpdateDeprecatedBannerCancelClicked", "true");
        // Without a store only the cached value changes; the close event is sent either way.
        if (prefs->m_generalPrefs) {
            prefs->m_generalPrefs->setValue("selfUpdateDeprecatedBannerCancelClicked", "true", true, false);
        }
        trackEvent("TSRC_UPDATE_DEPRECATE_BANNER_CLOSE", {});
    }
    return "Success";
}
