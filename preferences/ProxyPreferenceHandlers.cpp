// Handlers of the proxy settings that the module holds for its sibling applets.
// The settings carry the proxy password: neither handler logs a payload or a reply.
#include "core/ApplicationContext.h"
#include "core/MessageObject.h"
#include "preferences/PreferenceHandlers.h"
#include "preferences/PreferenceManager.h"

std::string handleOnNetworkPreferencesResponse(const MessageObject& message) {
    ApplicationContext::GetInstance()->getPrefsManager()->cacheNetworkPreferences(message.xmlData);
    return "true";
}

std::string handleGetNetworkPreferences(const MessageObject&) {
    return ApplicationContext::GetInstance()->getPrefsManager()->getNetworkPreferences();
}
