// The asset-server settings the drive requests carry, and the requests to the
// business-logic applet, which does the mounting.
#include "preferences/PreferenceManager.h"

#include "core/ApplicationContext.h"
#include "core/ContainerBL.h"
#include "window/UIEnvelope.h"

namespace {

// Settings of a local test server, for when no set names a host.
const OxmPreferences kDefaultOxmPreferences{"localhost", "4502", "x:", "false", "/content/dam"};

// The five children are the same for each request; only the root element differs,
// "IsOxmDriveMounted" for the query and "MountArgs" for the mount.
std::string oxmRequest(const std::string& root, const OxmPreferences& prefs) {
    return UIEnvelope::element(root, {{"host", prefs.host},
                                      {"port", prefs.port},
                                      {"drive", prefs.drive},
                                      {"usessl", prefs.useSsl},
                                      {"damroot", prefs.damRoot}});
}

} // namespace

// Picks one whole set by its host alone, in the order user, administrator, feature service,
// built-in default. Fields are not mixed between sets: a user host with an empty port gives an
// empty port, even when the administrator's set has one.
OxmPreferences PreferenceManager::getOxmPreferences() {
    ApplicationContext* context = ApplicationContext::GetInstance();
    if (!context->oxmHost.empty()) {
        // The user's set keeps no root of its own.
        context->oxmDamRoot = "/content/dam";
        return {context->oxmHost, context->oxmPort, context->oxmDrive, context->oxmUseSsl, context->oxmDamRoot};
    }
    if (!context->adminOxmHost.empty()) {
        return {context->adminOxmHost, context->adminOxmPort, context->adminOxmDrive, context->adminOxmUseSsl,
                context->adminOxmDamRoot};
    }
    if (!context->fxsOxmHost.empty()) {
        return {context->fxsOxmHost, context->fxsOxmPort, context->fxsOxmDrive, context->fxsOxmUseSsl,
                context->fxsOxmDamRoot};
    }
    return kDefaultOxmPreferences;
}

// The reply is the applet's own text: tryAutomount takes an empty one as not mounted, and
// updateSymlinks reads it as the mount root.
std::string PreferenceManager::isOxmDriveMounted() {
    return ApplicationContext::GetInstance()->getContainerBL().sendMessageToBL(
        "IsOxmDriveMounted", oxmRequest("IsOxmDriveMounted", getOxmPreferences()), false);
}

void PreferenceManager::OxmAutoMountOnUiLaunch() {
    ApplicationContext::GetInstance()->getContainerBL().sendMessageToBL(
        "OxmAutoMountOnUiLaunch", oxmRequest("MountArgs", getOxmPreferences()), true);
}

// Needs both switches as "true" in the cache, so the preferences must be loaded first; a key not
// yet cached reads as "" and nothing is mounted. The result is 0 on every path and says nothing
// about the mount.
int PreferenceManager::tryAutomount() {
    if (getCachedPref("loginToOxmAssets") != "true" || getCachedPref("mountAtLogin") != "true") {
        return 0;
    }
    if (isOxmDriveMounted().empty()) {
        OxmAutoMountOnUiLaunch();
    }
    return 0;
}
