// Asset-server settings: the user's set in the preference store, the sets that
// the administrator and the feature service push, the choice among them, and
// the requests about the asset drive to the business-logic applet.
#include "preferences/PreferenceManager.h"

#include "core/ApplicationContext.h"
#include "core/ContainerBL.h"
#include "core/MessageObject.h"
#include "utils/XMLParser.h"

#include <utility>

namespace {

// Keeps the user's asset-server fields in the application context, picks the set in force and
// sends it along with drive requests. The setters change the context only; saveOxmPreferences then
// copies the fields to the store. The request methods go through sendRequest, which resolves the
// set anew with getOxmPreferences and wraps it in XML, so a changed field takes effect on the next
// request even before it is saved. The context's oxmLock guards the fields and is released before
// a store write or a send.
constexpr const char* kDamRoot = "/content/dam";

// ContainerBL sends to the address held by the context; FixedAddress sends to a
// default-constructed ContainerBL instead.
enum class Target { ContainerBL, FixedAddress };

// "<ROOT>" with host, port, drive, usessl and damroot (or only host, port and
// usessl for the credential request).
std::string requestPayload(const std::string& root, const OxmPreferences& prefs, bool credentialsOnly) {
    BrennUtils::XMLParser parser;
    ODNode node = nullptr;
    std::string out;
    // The root name is pasted into markup unescaped, so it must be a valid element name; the
    // callers pass literals. On failure the payload is empty, and sendRequest still sends the
    // message with it.
    if (!parser.initWithXMLString("<" + root + "/>") || !parser.getRootNode(node)) {
        return out;
    }
    parser.addChildToNode("host", prefs.host, node);
    parser.addChildToNode("port", prefs.port, node);
    // The full order is host, port, drive, usessl, damroot. With credentialsOnly it is host, port,
    // usessl.
    if (!credentialsOnly) {
        parser.addChildToNode("drive", prefs.drive, node);
    }
    parser.addChildToNode("usessl", prefs.useSsl, node);
    if (!credentialsOnly) {
        parser.addChildToNode("damroot", prefs.damRoot, node);
    }
    parser.getXMLString(out);
    return out;
}

std::string sendRequest(const std::string& message, const std::string& root, bool isAsync, Target target,
                        bool credentialsOnly = false) {
    MessageObject record;
    record.message = message;
    // The set comes from the context's preference manager, not from the object whose method was
    // called. It is returned by value, so the lock is already free when the send begins.
    record.xmlData = requestPayload(root, ApplicationContext::GetInstance()->getPrefsManager()->getOxmPreferences(),
                                    credentialsOnly);
    record.isAsync = isAsync;
    ContainerBL address =
        target == Target::ContainerBL ? ApplicationContext::GetInstance()->getContainerBL() : ContainerBL();
    return address.sendMessageToContainerBL(record);
}

} // namespace

void PreferenceManager::saveOxmPreferences() {
    ApplicationContext* context = ApplicationContext::GetInstance();
    // Before init there is no store client: nothing is written, and the context keeps its values.
    if (!m_oxmPrefs) {
        return;
    }
    std::string host, port, useSsl, drive;
    {
        // The four fields are copied under one lock so that they belong to the same moment, and
        // the block ends before the store calls so that setters need not wait for them.
        std::lock_guard guard(context->oxmLock);
        host = context->oxmHost;
        port = context->oxmPort;
        useSsl = context->oxmUseSsl;
        drive = context->oxmDrive;
    }
    m_oxmPrefs->setValue("oxmHost", host, true, false);
    m_oxmPrefs->setValue("oxmPort", port, true, false);
    m_oxmPrefs->setValue("useSsl", useSsl, true, false);
    m_oxmPrefs->setValue("oxmDrive", drive, true, false);
}

void PreferenceManager::setOxmHostPrefs(std::string host) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    std::lock_guard guard(context->oxmLock);
    context->oxmHost = std::move(host);
}

void PreferenceManager::setOxmPortPrefs(std::string port) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    std::lock_guard guard(context->oxmLock);
    context->oxmPort = std::move(port);
}

void PreferenceManager::setOxmDrivePrefs(std::string drive) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    std::lock_guard guard(context->oxmLock);
    context->oxmDrive = std::move(drive);
}

void PreferenceManager::setOxmUseSslPrefs(std::string useSsl) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    std::lock_guard guard(context->oxmLock);
    context->oxmUseSsl = std::move(useSsl);
}

OxmPreferences PreferenceManager::getOxmPreferences() {
    ApplicationContext* context = ApplicationContext::GetInstance();
    std::lock_guard guard(context->oxmLock);
    // Only the host decides; the chosen set's other fields are taken as they are.
    if (!context->oxmHost.empty()) {
        // The user's set has no setter for the root path, so it is filled in here, under the same
        // lock. Sets are not mixed: a user host with an empty port yields port "", not the
        // administrator's port or 4502.
        context->oxmDamRoot = kDamRoot;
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
    // Reached only when the three hosts are all empty.
    return {"localhost", "4502", "x:", "false", kDamRoot};
}

int PreferenceManager::tryAutomount() {
    // Both values come from the cache, so they must have been loaded first: a key never loaded
    // reads as "" and stops the mount. The match is exact, so "True" does not count.
    if (getCachedPref("loginToOxmAssets") != "true" || getCachedPref("mountAtLogin") != "true") {
        return 0;
    }
    // An empty reply means that no drive is mounted. A reply such as "x:" skips the request, so a
    // mounted drive is not mounted again.
    if (isOxmDriveMounted().empty()) {
        OxmAutoMountOnUiLaunch();
    }
    return 0;
}

std::string PreferenceManager::isOxmDriveMounted() {
    return sendRequest("IsOxmDriveMounted", "IsOxmDriveMounted", false, Target::ContainerBL);
}

void PreferenceManager::OxmAutoMountOnUiLaunch() {
    sendRequest("OxmAutoMountOnUiLaunch", "MountArgs", true, Target::ContainerBL);
}

void PreferenceManager::onSignInOXMClicked() {
    // The only request here that uses the fixed address rather than the context's.
    sendRequest("OnSignInOxm", "SignInArgs", false, Target::FixedAddress);
}

std::string PreferenceManager::onMountOxmAssets() {
    return sendRequest("OnMountOxmAssets", "MountArgs", true, Target::ContainerBL);
}

void PreferenceManager::sendOxmPrefsToBL() {
    sendRequest("SendOxmPreferenceToBL", "MountArgs", false, Target::ContainerBL);
}

void PreferenceManager::onUnMountOxmAssets() {
    sendRequest("OnUnMountOxmAssets", "unMountArgs", true, Target::ContainerBL);
}

void PreferenceManager::onOxmSignOutClicked() {
    sendRequest("OnSignOutOxm", "SignOutArgs", true, Target::ContainerBL);
}

std::string PreferenceManager::fetchCredentials() {
    // The last argument leaves drive and damroot out of the payload.
    return sendRequest("FetchUserCredentials", "FetchCredentials", true, Target::ContainerBL, true);
}
