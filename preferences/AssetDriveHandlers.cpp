// The asset drive's messages: the asset server's sign-in screen, the reports
// of the business-logic applet about mounting and credentials, and the mount
// from an asset URI. Each report becomes a notice to the general-preferences
// view ("ManageGeneralPreferences") or, for a failure, an alert that only
// informs: it is shown by the main window itself, outside the alert queue, so
// its OK button answers nobody.
#include "preferences/PreferenceHandlers.h"

#include "core/ApplicationContext.h"
#include "core/DisplayData.h"
#include "core/LocManager.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/SenderRule.h"
#include "dialogs/AlertWithListData.h"
#include "preferences/AssetFolder.h"
#include "preferences/PreferenceManager.h"
#include "utils/LogText.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIEnvelope.h"
#include "window/UIManager.h"

namespace {
constexpr const char* kCategory = "AssetDrive";

void sendNotice(const std::string& name) {
    UIManager::GetInstance()->sendMessageToUI("ManageGeneralPreferences",
                                              UIEnvelope::element("data", {{"messageName", name}}), true);
}

// The text at the query, empty when the payload does not parse or lacks it.
std::string payloadText(const MessageObject& message, const std::string& query) {
    BrennUtils::XMLParser parser;
    std::string text;
    if (!parser.initWithXMLString(message.xmlData) || !parser.stringValueForXQuery(query, text)) return {};
    return text;
}

std::string cachedPref(const std::string& key) {
    PreferenceManager* prefs = ApplicationContext::GetInstance()->getPrefsManager();
    return prefs ? prefs->getCachedPref(key) : std::string();
}

AlertWithListData failureAlert(const std::string& heading) {
    DisplayData* display = ApplicationContext::GetInstance()->getDisplayData();
    AlertWithListData alert;
    if (display) {
        alert.title = display->oxmPreferenceString;
        alert.okText = display->ok;
    }
    alert.heading = heading;
    return alert;
}

// Returns when the user has closed the alert.
void showAlert(AlertWithListData& alert) {
    if (UIContainerMainWindow* window = ApplicationContext::GetInstance()->getMainWindow()) {
        window->showModalAlert(alert);
    }
}

// Shows the alert unless another guarded one is up (the modal loop lets a
// second failure in meanwhile); then it is dropped.
void showGuardedAlert(AlertWithListData& alert) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    if (context->oxmAlertShowing) return;
    context->oxmAlertShowing = true;
    showAlert(alert);
    context->oxmAlertShowing = false;
}

std::string displayText(std::string DisplayData::*field) {
    DisplayData* display = ApplicationContext::GetInstance()->getDisplayData();
    return display ? display->*field : std::string();
}
} // namespace

// --- the sign-in screen ------------------------------------------------------------------

std::string handleCreateOXMView(const MessageObject& message) {
    (void)message;
    K3Log(kK3Trace, kCategory, "CreateOXMView");
    ApplicationContext::GetInstance()->getDisplayData();
    UIManager::GetInstance()->createOXMView();
    return "true";
}

std::string handleUpdateOXMView(const MessageObject& message) {
    K3Log(kK3Trace, kCategory, "UpdateOXMView");
    const std::string errorType = payloadText(message, "//OxmViewXml/errorType");
    K3Log(kK3Trace, kCategory, "errorType = %s", logSafe(errorType));
    UIManager::GetInstance()->updateOXMView(errorType);
    return "true";
}

std::string handleShowOXMView(const MessageObject& message) {
    (void)message;
    K3Log(kK3Trace, kCategory, "ShowOXMView");
    ApplicationContext::GetInstance()->oxmLoginScreenShown = true;
    UIManager::GetInstance()->showOXMSignInView(true);
    return "true";
}

std::string handleHideOXMView(const MessageObject& message) {
    (void)message;
    K3Log(kK3Trace, kCategory, "HideOXMView");
    ApplicationContext::GetInstance()->oxmLoginScreenShown = false;
    UIManager::GetInstance()->showOXMSignInView(false);
    return "true";
}

std::string handleOXMSignInEventHandle(const MessageObject& message) {
    // The screen's action goes to the business-logic applet as a message of its
    // own, under the module's name: only the web UI, which draws the screen, may ask.
    if (!acceptedFrom(message, {senders::kWebUICore, senders::kWebUI})) return "<undefined/>";
    MessageObject copy(message);
    copy.message = payloadText(message, "//action");
    return ApplicationContext::GetInstance()->getContainerBL().sendMessageToContainerBL(copy);
}

std::string handleOxmLoginSuccess(const MessageObject& message) {
    (void)message;
    sendNotice("OxmLoginSuccess");
    ApplicationContext::GetInstance()->oxmLoginScreenShown = false;
    return "Success";
}

std::string handleOnOxmLoginScreenLoaded(const MessageObject& message) {
    (void)message;
    return "Success";
}

std::string handleIsOxmLoginScreenShown(const MessageObject& message) {
    (void)message;
    return ApplicationContext::GetInstance()->oxmLoginScreenShown ? "true" : "false";
}

// --- the drive ---------------------------------------------------------------------------

std::string handleOnOxmDriveMounted(const MessageObject& message) {
    (void)message;
    sendNotice("OnOxmDriveMounted");
    if (cachedPref("loginToOxmAssets") == "true") updateSymlinks();
    if (cachedPref("createFinderSidebar") == "true") {
        if (UIContainerMainWindow* window = ApplicationContext::GetInstance()->getMainWindow()) {
            window->createSidebarIcon();
        }
    }
    return "Success";
}

std::string handleOnOxmDriveUnMounted(const MessageObject& message) {
    (void)message;
    sendNotice("OnOxmDriveUnMounted");
    return "Success";
}

std::string handleOnFetchCredentialFound(const MessageObject& message) {
    (void)message;
    sendNotice("OnFetchCredentialFound");
    return "Success";
}

std::string handleOnMountFailed(const MessageObject& message) {
    (void)message;
    AlertWithListData alert = failureAlert(displayText(&DisplayData::oxmMountUnknownError));
    showGuardedAlert(alert);
    sendNotice("OnOxmMountFailed");
    return "Success";
}

std::string handleOnUnMountFailed(const MessageObject& message) {
    (void)message;
    // Not guarded: a second failure shows over the first.
    AlertWithListData alert = failureAlert(displayText(&DisplayData::oxmUnMountUnknownError));
    showAlert(alert);
    return "Success";
}

std::string handleOnUriHandlerFailed(const MessageObject& message) {
    (void)message;
    if (ApplicationContext::GetInstance()->oxmAlertShowing) return "Success";
    AlertWithListData alert = failureAlert(displayText(&DisplayData::oxmInvalidUriPath));
    showGuardedAlert(alert);
    return "Success";
}

std::string handleOnFetchCredentialsFailed(const MessageObject& message) {
    const std::string key = "$$$/TSRC/" + payloadText(message, "//FetchCredentialError/Error");
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    AlertWithListData alert = failureAlert(loc ? loc->getLocalizedData(key) : std::string());
    showGuardedAlert(alert);
    sendNotice("OnFetchCredentialsFailed");
    return "Success";
}

std::string handleOxmUriHandlerMount(const MessageObject& message) {
    (void)message;
    ApplicationContext* context = ApplicationContext::GetInstance();
    PreferenceManager* prefs = context->getPrefsManager();
    if (prefs) prefs->sendOxmPrefsToBL();
    if (context->fxsOxmEnabled && prefs) {
        prefs->setCachedPref("loginToOxmAssets", "true");
        prefs->saveGeneralPref("loginToOxmAssets", true);
        sendNotice("EnableLoginToOXMCheckBox");
    } else {
        K3Log(kK3Warning, kCategory, "OxmUriHandlerMount result Failure");
    }
    return "Success";
}
