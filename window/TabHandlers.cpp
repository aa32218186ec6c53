// Tabs, bars and the avatar of the web UI, and the settings-menu query.
#include "window/WindowHandlers.h"

#include "core/AnalyticsWorkflow.h"
#include "core/ApplicationContext.h"
#include "core/ContainerBL.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/PrefsManagerWrapper.h"
#include "preferences/PreferenceManager.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"
#include "window/UIManager.h"
#include "window/UniversalSettingsMenuHandler.h"

namespace {
constexpr const char* kCategory = "MessageHandler";

// The request's payload to the web UI core; its reply is not looked at.
void toUICore(const std::string& name, const std::string& xmlData) {
    UIManager::GetInstance()->sendMessageToUI(name, xmlData, true);
}
} // namespace

// Records a tab change that the web UI reports; it sends nothing back to the UI. The tab is
// reported to analytics, then stored as the last one visited. A payload that does not parse leaves
// all three texts empty, and the steps below still run with them.
std::string handleSwitchTab(const MessageObject& message) {
    K3Log(kK3Trace, kCategory, "SwitchTab");
    BrennUtils::XMLParser parser;
    std::string tab, switchType, child;
    if (parser.initWithXMLString(message.xmlData)) {
        parser.stringValueForXQuery("//switchToObj/sourceID", tab);
        parser.stringValueForXQuery("//switchType", switchType);
        parser.stringValueForXQuery("//childObj/sourceID", child);
    }
    // Analytics must get the tab's name as it arrived, so this comes before the replacement of
    // "BL" by "UI" below.
    sendTabVisitAnalytics(tab, switchType);
    // A child tab counts as a second visit with a fixed switch type, since the payload's
    // switchType has been used for the parent.
    if (!child.empty()) {
        sendTabVisitAnalytics(child, "ShowTabFromBL");
    }
    // The stored name uses the UI's form: a sourceID of "BLFiles" is saved as "UIFiles". The child
    // tab is not stored.
    StringUtils::Replace(tab, "BL", "UI");
    PreferenceManager* prefs = ApplicationContext::GetInstance()->getPrefsManager();
    // Both pointers may be null; the visit is then reported but not remembered, and the answer
    // stays "true".
    if (prefs && prefs->m_generalPrefs) {
        prefs->m_generalPrefs->setValue("lastTabVisited", tab, true, false);
    }
    return "true";
}

// The UI is told of the tab first and the window is shown after that; the answer is the one from
// showing the window.
std::string handleShowTab(const MessageObject& message) {
    K3Log(kK3Trace, kCategory, "ShowTab");
    toUICore("ShowTab", message.xmlData);
    return handleShowContainerWindow(message);
}

// Sends the same "ShowTab" message as handleShowTab, so the UI cannot tell the two apart; the
// difference is that the container window is not brought up.
std::string handleShowTabSilently(const MessageObject& message) {
    K3Log(kK3Trace, kCategory, "ShowTabSilently");
    toUICore("ShowTab", message.xmlData);
    return "true";
}

std::string handleShowBottomBarWithClose(const MessageObject& message) {
    K3Log(kK3Trace, kCategory, "Inside: ShowBottomBarWithClose");
    toUICore("ShowBottomBarWithClose", message.xmlData);
    return "true";
}

std::string handleRemoveBottomBarWithClose(const MessageObject& message) {
    K3Log(kK3Trace, kCategory, "Inside: RemoveBottomBarWithClose");
    toUICore("RemoveBottomBarWithClose", message.xmlData);
    return "true";
}

std::string handleApplyStageRedirectedColour(const MessageObject&) {
    K3Log(kK3Info, kCategory, "ApplyStageRedirectedColour");
    // The flag is set before the message goes out, so code that runs during the send already sees
    // it.
    ApplicationContext::GetInstance()->stageRedirectedColour = true;
    toUICore("ApplyStageRedirectedColour", "");
    return "true";
}

std::string handleShowUserProfilePic(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "Inside ShowUserProfilePic");
    // With the avatar feature off the request is dropped, yet the answer is "true", so the
    // requester cannot learn from it whether the picture was passed on.
    if (ApplicationContext::GetInstance()->avatarFeatureEnabled.load()) {
        toUICore("ShowUserProfilePic", message.xmlData);
    }
    return "true";
}

std::string handleStart24HrWorkflow(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside Start24HrWorkflow");
    ApplicationContext* context = ApplicationContext::GetInstance();
    if (context->avatarFeatureEnabled.load()) {
        // Goes to the BL side with an empty payload, whereas handleShowUserProfilePic passes the
        // message of the same name to the UI.
        context->getContainerBL().sendMessageToBL("ShowUserProfilePic", "", true);
    }
    return "true";
}

// Does not look at avatarFeatureEnabled: a message from the avatar is passed on in either state.
std::string handleHandleMessageFromAvatar(const MessageObject& message) {
    UIManager::GetInstance()->HandleMessageFromAvatar(message.xmlData);
    return "true";
}

std::string handleHandleSettingsClick(const MessageObject& message) {
    UIManager::GetInstance()->HandleSettingsItemClick(message.xmlData);
    return "true";
}

std::string handleIsMenuItemWithContextEnabled(const MessageObject& message) {
    // This is the getter refreshSettingsMenu uses, not the one without a menu refresh that a click
    // uses. Without a handler the context counts as not enabled.
    UniversalSettingsMenuHandler* menu = ApplicationContext::GetInstance()->getUniversalSettingsMenuHandler();
    return menu ? menu->isMenuItemWithContextEnabled(message.xmlData) : "false";
}
