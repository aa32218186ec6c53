// The two messages behind the preferences view's sign-out and help actions.
#include "core/Log.h"
#include "core/ApplicationContext.h"
#include "core/MessageObject.h"
#include "preferences/PreferenceHandlers.h"
#include "preferences/PreferenceManager.h"

namespace {
constexpr const char* kCategory = "MessageHandler";

// InstanceExists is asked before GetInstance, so a message handled without a context yields null
// here; both handlers test the pointer and then do nothing.
PreferenceManager* preferences() {
    return ApplicationContext::InstanceExists() ? ApplicationContext::GetInstance()->getPrefsManager() : nullptr;
}
} // namespace

std::string handleOnSignOutClicked(const MessageObject&) {
    K3Log(kK3Info, kCategory, "SignOut Clicked...");
    if (PreferenceManager* prefs = preferences()) prefs->onSignOutClicked();
    return "";
}

// Replies "true" whether or not a manager was there to take the click.
std::string handleOpenHelpLink(const MessageObject&) {
    if (PreferenceManager* prefs = preferences()) prefs->onPreferencesHelpClicked();
    return "true";
}
