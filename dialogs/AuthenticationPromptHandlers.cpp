// The native user-name and password prompt for a server that asks for
// authentication. The prompt runs modally inside its handler, whose reply
// carries what the user typed; nothing typed is logged or kept.
//
// Prompts can nest (a second request arrives while one is open): each handler
// keeps its own alert, and "RemoveAuthenticationPrompt" ends the newest prompt
// that is still open.
#include "core/ApplicationContext.h"
#include "core/LocManager.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/PrefsManagerWrapper.h"
#include "dialogs/DialogHandlers.h"
#include "platform/Alert.h"
#include "platform/Controls.h"
#include "platform/View.h"
#include "utils/XMLParser.h"
#include "window/UIEnvelope.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The prompts on screen, oldest first; main thread only, as all alerts.
std::vector<k3platform::Alert*> authenticationAlerts;

std::string localized(const char* key) {
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    return loc ? loc->getLocalizedData(key) : std::string();
}

// The prompt's answer: its status ("success" or "failed") and what was typed.
std::string promptResult(const std::string& status, const std::string& user, const std::string& password) {
    return UIEnvelope::element("data", {{"status", status}, {"username", user}, {"password", password}});
}

// Lists a prompt as open for as long as its handler runs, however it ends.
class OpenPrompt {
public:
    explicit OpenPrompt(k3platform::Alert* alert) : m_alert(alert) { authenticationAlerts.push_back(alert); }
    ~OpenPrompt() {
        authenticationAlerts.erase(std::remove(authenticationAlerts.begin(), authenticationAlerts.end(), m_alert),
                                   authenticationAlerts.end());
    }
    OpenPrompt(const OpenPrompt&) = delete;
    OpenPrompt& operator=(const OpenPrompt&) = delete;

private:
    k3platform::Alert* m_alert;
};

} // namespace

std::string handleShowAuthenticationPrompt(const MessageObject& message) {
    K3Log(kK3Info, "MessageHandler", "Inside: ShowAuthenticationPrompt");
    std::string url;
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(message.xmlData)) {
        K3Log(kK3Warning, "MessageHandler", "ShowAuthenticationPrompt ignored: its payload is not well-formed");
        return promptResult("failed", "", "");
    }
    parser.stringValueForXQuery("//message/url", url);
    const std::string hostAndPort = PrefsManagerWrapper::getHostNameWithPortFromURL(url);

    auto alert = std::make_unique<k3platform::Alert>();
    const OpenPrompt open(alert.get());

    const std::string primary = localized("$$$/TSRC/AuthenticationPrompt/PrimaryButton");
    const std::string title = localized("$$$/TSRC/AuthenticationPrompt/Title");
    std::string description = localized("$$$/TSRC/AuthenticationPrompt/Description");
    const std::string secondary = localized("$$$/TSRC/AuthenticationPrompt/SecondaryButton");
    const std::string userLabel = localized("$$$/TSRC/AuthenticationPrompt/Username");
    const std::string passwordLabel = localized("$$$/TSRC/AuthenticationPrompt/Password");
    ApplicationContext::getModifiedLocString(description, "{0}", hostAndPort);

    alert->addButtonWithTitle(primary);
    alert->addButtonWithTitle(secondary);
    alert->setMessageText(title);
    alert->setInformativeText(description);
    alert->setAlertStyle(k3platform::AlertStyle::Warning);

    using k3platform::Rect;
    auto accessory = std::make_shared<k3platform::View>(Rect{{0, 0}, {350, 105}});
    auto userField = std::make_shared<k3platform::TextField>(Rect{{0, 55}, {350, 25}});
    userField->setEditable(true);
    auto passwordField = std::make_shared<k3platform::SecureTextField>(Rect{{0, 0}, {350, 25}});
    accessory->addSubview(userField);
    accessory->addSubview(passwordField);
    accessory->addSubview(k3platform::makeLabel(Rect{{0, 75}, {350, 25}}, userLabel));
    accessory->addSubview(k3platform::makeLabel(Rect{{0, 20}, {350, 25}}, passwordLabel));
    alert->setAccessoryView(accessory);

    const int code = alert->runModal();
    std::string status = "failed", user, password;
    if (code == k3platform::kAlertFirstButtonReturn) {
        K3Log(kK3Info, "MessageHandler", "User clicked OK on native authentication dialog box");
        user = userField->stringValue();
        password = passwordField->stringValue();
        status = "success";
    } else if (code == k3platform::kAlertFirstButtonReturn + 1) {
        K3Log(kK3Info, "MessageHandler", "Cancel button clicked on Authentication dialog, skipping credentails");
    }
    return promptResult(status, user, password);
}

std::string handleRemoveAuthenticationPrompt(const MessageObject&) {
    K3Log(kK3Info, "MessageHandler", "Removing Authentication Prompt .....");
    if (!authenticationAlerts.empty()) {
        // As the user's second button: the prompt answers "failed".
        authenticationAlerts.back()->pressButton(1);
    }
    return "";
}
