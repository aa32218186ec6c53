// Events that parts of the web UI report as small XML messages.
#include "utils/LogText.h"
#include "window/UIManager.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/TRKEvent.h"
#include "preferences/PreferenceManager.h"
#include "utils/XMLParser.h"

namespace {
constexpr const char* kCategory = "UIManager";
} // namespace

// Reads the action from the message, carries it out, then reports it under a label. XML that
// cannot be parsed or has no UserAction is logged and ends here, without an analytics event.
void UIManager::HandleMessageFromAvatar(const std::string& xmlData) {
    K3Log(kK3Info, kCategory, "Inside: HandleMessageFromAvatar..");
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xmlData)) {
        K3Log(kK3Error, kCategory, "HandleMessageFromAvatar failed in init XML %s", logSafe(xmlData));
        return;
    }
    std::string action;
    if (!parser.stringValueForXQuery("//UserAction", action)) {
        K3Log(kK3Error, kCategory, "HandleMessageFromAvatar failed as user action is missing in xml");
        return;
    }
    ApplicationContext* context = ApplicationContext::GetInstance();
    std::string label;
    if (action == "signOut") {
        // Only starts the sign-out, since the user still has to confirm. The label therefore
        // records the click, not a completed sign-out.
        requestSignOut();
        label = "SIGN_OUT";
    } else if (action == "manageAccountClicked") {
        context->getPrefsManager()->onManageAccountLinkClick(false);
        label = "MANAGE_ACCOUNT";
    } else if (action == "profilePicClicked") {
        context->getPrefsManager()->onProfilePicClicked();
        label = "PROFILE_PIC";
    } else if (action == "showProfileMenu") {
        // Opening the menu needs no native work, so this branch just sets the label.
        label = "PROFILE_MENU";
    }
    Analytics::TRKEvent event;
    // An action that matches no branch still arrives here and is reported with an empty label.
    event.addEventAttribute("Menu_Click", label.c_str());
    event.eventCode = "TSRC_PROFILE_MENU_CLICKED";
    context->sendAnalytics(event);
}
