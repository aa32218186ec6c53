// The account-related pages and the sign-out confirmation. The addresses come
// from the localisation applet or from the store's local configuration; the
// module only passes them on.
#include "preferences/PreferenceManager.h"

#include "core/AnalyicsClient.h"
#include "core/ApplicationContext.h"
#include "core/ContainerBL.h"
#include "core/LocManager.h"
#include "core/MessageObject.h"
#include "dialogs/AlertWithListData.h"
#include "dialogs/ErrorListDialogManager.h"
#include "utils/ProcessUtils.h"

#include <map>

namespace {

// Opens the account pages and asks for confirmation before a sign-out. Page addresses come from
// the local configuration or from localized strings; launchJumpURL hands them to the
// business-logic applet, while the help page and a configured profile page go straight to
// ProcessUtils::OpenURL. The sign-out method does no sign-out work itself: it fills an alert with
// the applet's address and the message to send, then shows it.
constexpr const char* kConfigNamespace = "tsrc.container";

std::string localized(const char* key) {
    return ApplicationContext::GetInstance()->getLocManager()->getLocalizedData(key);
}

// Asks the business-logic applet to open the URL as a jump URL of the identity
// service; the payload is the bare URL.
void launchJumpURL(const std::string& url) {
    MessageObject record;
    record.message = "LaunchIDXJumpURL";
    record.xmlData = url;
    ApplicationContext::GetInstance()->getContainerBL().sendMessageToContainerBL(record);
}

} // namespace

void PreferenceManager::onManageAccountLinkClick(bool sendAnalytics) {
    std::string url;
    // A configured ManageAccountURL wins. With no store client, or an empty property, url stays
    // empty and the localized address below is used.
    if (m_generalPrefs) {
        m_generalPrefs->initLocalConfig();
        url = m_generalPrefs->getNamespaceProperty(kConfigNamespace, "ManageAccountURL", "");
    }
    if (url.empty()) {
        url = localized("$$$/TSRC/ManageAccountURL");
    }
    launchJumpURL(url);
    // The event is sent after the launch request whatever its outcome, since launchJumpURL drops
    // the reply.
    if (sendAnalytics) {
        const std::map<std::string, std::string> extra = {{"General_Link_Click", "Account_Management"}};
        AnalyicsClient(ApplicationContext::GetInstance())
            .trackEvent("TSRC_PREFERENCES_PANEL", AnalyicsClient::AnalyticsMoreInfo(), &extra, "", "NULL_SUB_CODE");
    }
}

void PreferenceManager::onProfilePicClicked() {
    std::string url;
    if (m_generalPrefs) {
        m_generalPrefs->initLocalConfig();
        url = m_generalPrefs->getNamespaceProperty(kConfigNamespace, "ProfilePicURL", "");
    }
    if (!url.empty()) {
        // A configured page opens as it is, without the tracking query.
        BrennUtils::ProcessUtils::OpenURL(url, false);
        return;
    }
    launchJumpURL(localized("$$$/TSRC/ProfilePicURL"));
}

void PreferenceManager::onSelfUpdateDeprecatedLearnMoreLinkClick() {
    launchJumpURL(localized("$$$/TSRC/SelfUpdateDeprecatedLearnMoreURL"));
}

void PreferenceManager::onPreferencesHelpClicked() {
    BrennUtils::ProcessUtils::OpenURL(localized("$$$/TSRC/TSR_GoURL_Help_default"), true);
}

void PreferenceManager::onVersionStringClicked() {
    launchJumpURL(localized("$$$/TSRC/TSR_GoURL_Release_Notes"));
}

void PreferenceManager::onSignOutClicked() {
    // exchange sets the flag and returns its old value in one atomic step, so of two calls
    // arriving together just one reads false and goes on. A separate test and set could let both
    // through.
    if (m_signOutAlertShowing.exchange(true)) {
        return;
    }
    ApplicationContext* context = ApplicationContext::GetInstance();
    AlertWithListData alert;
    alert.iconType = AlertWithListData::AlertWithListIconType::Confirmation;
    alert.heading = localized("$$$/TSRC/SignOut1");
    alert.subHeading = localized("$$$/TSRC/SignOut3") + "\n";
    alert.okText = localized("$$$/TSRC/flxa/Btn_SignOut");
    alert.cancelText = localized("$$$/TSRC/Cancel");
    alert.onActionMessage = "SignOut";
    // The answer goes to the applet instance known at this moment, because its id and version are
    // copied before the alert is shown.
    const ContainerBL address = context->getContainerBL();
    alert.client.id = address.appletID;
    alert.client.version = address.appletVersion;
    alert.client.instanceId = address.appletInstanceID;
    alert.sendViaMainThread = true;
    context->getErrorListDialogManager()->showAlertModalDialog(alert);
    // Cleared only after the modal call returns. Left set, it would make later sign-out clicks
    // stop at the guard above.
    m_signOutAlertShowing = false;
}
