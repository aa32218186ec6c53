// Handlers of the asset-server settings: the chosen set on request, and the
// sets and switches that the administrator and the feature service push.
#include "core/ApplicationContext.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "preferences/PreferenceHandlers.h"
#include "preferences/PreferenceManager.h"
#include "utils/XMLParser.h"

#include <array>

namespace {

constexpr const char* kCategory = "MessageHandler";

// The texts of the queries, in order; "" for each one missing, and for all of
// them when the payload does not parse.
template <size_t N>
std::array<std::string, N> readAll(const std::string& xml, const std::array<const char*, N>& queries) {
    // Results keep the positions of their queries: values[i] answers queries[i], and the callers
    // pick fields by that index.
    std::array<std::string, N> values;
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) {
        return values;
    }
    for (size_t i = 0; i < N; ++i) {
        // The slot is emptied on failure so that the result does not depend on what the parser
        // leaves in it.
        if (!parser.stringValueForXQuery(queries[i], values[i])) {
            values[i].clear();
        }
    }
    return values;
}

// The comparison is exact: "TRUE", "1", a missing element and a payload that does not parse all
// read as false, so such a message switches the feature off.
bool readFlag(const std::string& xml) {
    return readAll<1>(xml, {"//value"})[0] == "true";
}

} // namespace

// Reports the set that getOxmPreferences chooses, the same one the drive requests carry, so the
// asker sees what a mount would use. The reply is empty when the skeleton document cannot be
// built.
std::string handleFetchOxmPreferences(const MessageObject&) {
    const OxmPreferences prefs = ApplicationContext::GetInstance()->getPrefsManager()->getOxmPreferences();
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    std::string reply;
    if (!parser.initWithXMLString("<OxmPreferences/>") || !parser.getRootNode(root)) {
        return reply;
    }
    parser.addChildToNode("host", prefs.host, root);
    parser.addChildToNode("port", prefs.port, root);
    parser.addChildToNode("drive", prefs.drive, root);
    parser.addChildToNode("usessl", prefs.useSsl, root);
    parser.addChildToNode("damroot", prefs.damRoot, root);
    parser.getXMLString(reply);
    return reply;
}

// The flag kept here decides whether handleOxmUriHandlerMount switches the asset-server login on.
std::string handleFxsOxmEnabled(const MessageObject& message) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    context->fxsOxmEnabled = readFlag(message.xmlData);
    K3Log(kK3Trace, kCategory, "FxsOxmEnabled %d", context->fxsOxmEnabled ? 1 : 0);
    return "true";
}

std::string handleFxsAutoMountEnabled(const MessageObject& message) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    context->fxsAutoMountEnabled = readFlag(message.xmlData);
    K3Log(kK3Trace, kCategory, "FxsAutoMountEnabled %d", context->fxsAutoMountEnabled ? 1 : 0);
    return "true";
}

std::string handleAdminOxmPreferences(const MessageObject& message) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    // The order of the queries must match the indexes below. Here the SSL switch is values[2] and
    // the drive values[3]; in handleFxsOxmPreferences the two are the other way round, so the
    // lists cannot be swapped or shared.
    auto values = readAll<5>(message.xmlData,
                             {"//AdminOxmPrefs/oxmHost", "//AdminOxmPrefs/oxmPort", "//AdminOxmPrefs/oxmUseSsl",
                              "//AdminOxmPrefs/oxmDrive", "//AdminOxmPrefs/oxmDamRoot"});
    // The payload is parsed before the lock is taken, leaving only the five assignments under it.
    std::lock_guard guard(context->oxmLock);
    // Every field is overwritten, also with "" for a missing element. An empty host makes
    // getOxmPreferences pass over this set, so a payload without one withdraws the administrator's
    // settings.
    context->adminOxmHost = values[0];
    context->adminOxmPort = values[1];
    context->adminOxmUseSsl = values[2];
    context->adminOxmDrive = values[3];
    context->adminOxmDamRoot = values[4];
    return "true";
}

std::string handleFxsOxmPreferences(const MessageObject& message) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    auto values = readAll<5>(message.xmlData, {"//FxsOxmPreferences/oxmHost", "//FxsOxmPreferences/oxmPort",
                                               "//FxsOxmPreferences/oxmDrive", "//FxsOxmPreferences/oxmUseSsl",
                                               "//FxsOxmPreferences/damRoot"});
    std::lock_guard guard(context->oxmLock);
    // This set ranks below the user's and the administrator's: it takes effect only while both of
    // their hosts are empty.
    context->fxsOxmHost = values[0];
    context->fxsOxmPort = values[1];
    context->fxsOxmDrive = values[2];
    context->fxsOxmUseSsl = values[3];
    context->fxsOxmDamRoot = values[4];
    return "true";
}
