// Handlers that act on the preferences as a whole: disabling and re-enabling
// them, clearing the store's cache, the always-up-to-date setting and reading
// one general value.
#include "core/ApplicationContext.h"
#include "core/ContainerBL.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "preferences/PreferenceHandlers.h"
#include "preferences/PreferenceManager.h"
#include "utils/LogText.h"
#include "utils/XMLParser.h"
#include "window/UIManager.h"

#include <cstdlib>

namespace {

// Applies messages that change or read the preferences as a whole. Enable and disable adjust a
// shared counter in the application context. The cache, always-up-to-date and single-value
// handlers parse the message's XML and work on the store through a client, and the
// always-up-to-date handler also refreshes the manager's cache and informs the business-logic
// applet and the UI. Apart from the single-value handler, they answer "true" whether or not the
// XML could be read.
constexpr const char* kCategory = "MessageHandler";
constexpr const char* kAlwaysUpToDateKey = "keepAppAlwaysUpToDate";

// The query's text, "" when the node is missing.
std::string valueOf(BrennUtils::XMLParser& parser, const char* query) {
    std::string value;
    // Clearing on failure keeps a partly written value from reaching the caller.
    if (!parser.stringValueForXQuery(query, value)) {
        value.clear();
    }
    return value;
}

} // namespace

std::string handleEnablePreferences(const MessageObject& message) {
    K3Log(kK3Trace, kCategory, "EnablePreferences...%s", logSafe(message.sourceID));
    // A count, not a flag, lets several senders disable independently: after two disables, one
    // enable brings it from 2 to 1, and a second is needed to reach 0.
    --ApplicationContext::GetInstance()->preferencesDisableCount;
    return "true";
}

std::string handleDisablePreferences(const MessageObject& message) {
    K3Log(kK3Trace, kCategory, "DisablePreferences...%s", logSafe(message.sourceID));
    ++ApplicationContext::GetInstance()->preferencesDisableCount;
    return "true";
}

std::string handleClearPrefCache(const MessageObject& message) {
    std::string global;
    BrennUtils::XMLParser parser;
    // Unreadable XML leaves global empty, which gives flag 0; the cache is still cleared, with
    // false as the argument.
    if (parser.initWithXMLString(message.xmlData)) {
        global = valueOf(parser, "/message/global");
    }
    // The leading digits count: "true" and "" are 0.
    const int flag = std::atoi(global.c_str());

    // A client is built for this call alone, with the gateway's identity as it is now. The
    // temporary lives until the end of the statement, so it is still valid while clearPrefCache
    // runs.
    PreferenceManager::makeStoreClient(ApplicationContext::GetInstance()->getExternalGateway(),
                                       PreferenceManager::kGeneralDomain, false)
        ->clearPrefCache(flag != 0);
    return "true";
}

std::string handleUpdateAlwaysUpToDateCheckBox(const MessageObject& message) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    PreferenceManager* prefs = context->getPrefsManager();
    K3Log(kK3Trace, kCategory, "UI updateAlwaysUpToDateCheckBox entered with ...%s", logSafe(message.xmlData));
    BrennUtils::XMLParser parser;
    // The two nodes are independent, and a message may carry either or both. When the XML is
    // unreadable neither is applied, but the reload and the UI message below still happen.
    if (parser.initWithXMLString(message.xmlData)) {
        if (parser.nodeExistsXQuery("/message/checkState")) {
            K3Log(kK3Trace, kCategory, "updateAlwaysUpToDateCheckBox checkstate received ...%s",
                  logSafe(message.xmlData));
            // The new value is written before the notice goes out, so a receiver that reads the
            // store again can find it. The notice is sent even when there is no client to write
            // with.
            if (PrefsManagerWrapper* store = prefs->getAlwaysUpToDatePrefsWrapper()) {
                store->setValue(kAlwaysUpToDateKey, valueOf(parser, "/message/checkState"), true, true);
            }
            BrennUtils::XMLParser notice;
            ODNode root = nullptr;
            std::string payload;
            if (notice.initWithXMLString("<message/>") && notice.getRootNode(root)) {
                notice.addChildToNode("global", "true", root);
                notice.getXMLString(payload);
            }
            context->getContainerBL().sendMessageToBL("ClearPrefCache", payload, false);
        }
        if (parser.nodeExistsXQuery("/message/featureState")) {
            // Only the exact text "enabled" turns the feature on; an empty node or other text
            // turns it off.
            context->alwaysUpToDateFeatureEnabled = valueOf(parser, "/message/featureState") == "enabled";
        }
    }
    // Called for its effect on the cache; the returned value is not needed. "ON" is the default
    // for a missing value.
    prefs->loadGeneralPref(kAlwaysUpToDateKey, "ON", true);
    // The UI receives the sender's XML unchanged, not the value just reloaded.
    UIManager::GetInstance()->sendMessageToUI("UpdateAlwaysUpToDateCheckBox", message.xmlData, true);
    K3Log(kK3Trace, kCategory, "UpdateAlwaysUpToDateCheckBox UI calling with xml...%s", logSafe(message.xmlData));
    return "true";
}

std::string handleGetPreferenceValueForKey(const MessageObject& message) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(message.xmlData)) {
        return "";
    }
    const std::string key = valueOf(parser, "/prefs/key");
    const std::string defaultValue = valueOf(parser, "/prefs/default");
    // Only the exact text "true" selects the global value; a missing node or "1" gives false.
    const bool global = valueOf(parser, "/prefs/global") == "true";
    std::string value;
    // Without a store client the result is "", not the default given in the message.
    if (PrefsManagerWrapper* store = ApplicationContext::GetInstance()->getPrefsManager()->m_generalPrefs.get()) {
        store->getValue(key, defaultValue, value, global);
    }
    return value;
}
