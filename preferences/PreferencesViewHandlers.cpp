// The preferences window is drawn by the web UI; these handlers give it its
// frame, the general tab's description, labels and values, the value refresh
// each time it is shown, and pass its events and panel data through.
#include "core/ApplicationContext.h"
#include "core/DisplayData.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "dialogs/ErrorListDialogManager.h"
#include "preferences/PreferenceHandlers.h"
#include "preferences/PreferenceManager.h"
#include "preferences/UserProfileData.h"
#include "utils/XMLParser.h"
#include "window/UIManager.h"

namespace {

// Builds the XML documents that the web UI uses to draw and refresh the preferences window, and
// passes the window's events through. The two tab handlers first construct ViewValues, which
// reloads the manager's cache from the store and copies the user's profile; they then add one text
// element per label or value and send the result to the UI. Creating the general view also fetches
// the application version and stores it in the context, where the later refresh finds it. The
// remaining handlers build small documents, forward a payload or just acknowledge.
constexpr const char* kCategory = "MessageHandler";

// Only the exact text "true" is checked, so a key that was never loaded, which reads as "", shows
// as unchecked.
const char* checkbox(const std::string& value) { return value == "true" ? "checked" : "unchecked"; }

UIManager* ui() { return UIManager::GetInstance(); }

// The display strings, fetched from the localisation applet the first time.
const DisplayData& displayStrings() {
    // Used when no strings are available, so labels come out blank instead of a null pointer being
    // followed. It is static because the function returns a reference that must outlive the call.
    static const DisplayData empty;
    const DisplayData* strings = ApplicationContext::GetInstance()->getDisplayData();
    return strings ? *strings : empty;
}

// The cache refreshed from the store, and "keepAppAlwaysUpToDate" as the
// store holds it (the default "true" is neither "ON" nor "OFF": unchecked).
struct CurrentValues {
    std::string alwaysUpToDate;
};

CurrentValues refreshValues(PreferenceManager* prefs) {
    // Reloads the shared cache as a side effect, so it has to run before getCachedPref is used for
    // the view.
    prefs->loadPreferences();
    CurrentValues values;
    // With no container client the value stays "", which alwaysUpToDateState also shows as
    // unchecked.
    if (PrefsManagerWrapper* store = prefs->getAlwaysUpToDatePrefsWrapper()) {
        store->getValue("keepAppAlwaysUpToDate", "true", values.alwaysUpToDate, true);
    }
    return values;
}

std::string alwaysUpToDateState(const CurrentValues& values) {
    // The feature switch outranks the stored value: with the feature off, a stored "ON" still
    // gives "disabled". With it on, "ON" gives "checked" and other text "unchecked".
    if (!ApplicationContext::GetInstance()->alwaysUpToDateFeatureEnabled) {
        return "disabled";
    }
    return values.alwaysUpToDate == "ON" ? "checked" : "unchecked";
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// A document of text elements under one root, built in order.
struct Document {
    // When parsing fails or no root is found, ok stays false and root is unusable, so callers must
    // test ok before the first add.
    explicit Document(const char* rootText) { ok = parser.initWithXMLString(rootText) && parser.getRootNode(root); }
    void add(const char* name, const std::string& text) { parser.addChildToNode(name, text, root); }
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    bool ok = false;
};

// The values of both tab documents, read after a refresh from the store.
struct ViewValues {
    explicit ViewValues(ApplicationContext* context)
        : context(context), prefs(context->getPrefsManager()), refreshed(refreshValues(prefs)),
          profile(context->userProfile->snapshot()) {}
    // Reads the cache at the time of the call rather than a copy taken earlier. The returned
    // pointer refers to a literal, so it stays valid after the temporary string is gone.
    const char* checked(const char* key) const { return checkbox(prefs->getCachedPref(key)); }
    // Members are initialised in the order declared here, not in the order of the constructor's
    // list. prefs must stay ahead of refreshed, which is built from it.
    ApplicationContext* context;
    PreferenceManager* prefs;
    CurrentValues refreshed;
    // Taken once, so that the name and the e-mail shown together come from the same snapshot.
    UserProfileFields profile;
};

std::string serialize(BrennUtils::XMLParser& parser) {
    std::string out;
    parser.getXMLString(out);
    return out;
}

} // namespace

std::string handleCreatePreferenceWindow(const MessageObject& message) {
    const DisplayData& strings = displayStrings();
    BrennUtils::XMLParser frame;
    ODNode root = nullptr;
    if (!frame.initWithXMLString("<preferenceXmlData/>") || !frame.getRootNode(root)) {
        return "";
    }
    // The sender's document whole (left out when it is not XML), then the
    // title, whose text is escaped like any other.
    BrennUtils::XMLParser inbound;
    ODNode inboundRoot = nullptr;
    if (inbound.initWithXMLString(message.xmlData) && inbound.getRootNode(inboundRoot)) {
        // Added ahead of the title: an inbound <a/> gives a preferenceXmlData root holding a, then
        // preferencesWindowTitle. Without readable inbound XML the title stands alone.
        frame.addChildToNode(inboundRoot, root);
    }
    frame.addChildToNode("preferencesWindowTitle", strings.preferencesWindowTitle, root);
    return ui()->sendMessageToUI("CreatePreferencesView", serialize(frame), true);
}

// Describes the tab to the caller by returning the XML itself; unlike the view handlers, it sends
// nothing to the UI.
std::string handleCreateGeneralPrefsMetaData(const MessageObject&) {
    const DisplayData& strings = displayStrings();
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!parser.initWithXMLString("<AppPreferences/>") || !parser.getRootNode(root)) {
        return "";
    }
    parser.addAttributeToNode(root, "id", "general");
    parser.addAttributeToNode(root, "tabName", strings.general);
    parser.addAttributeToNode(root, "type", "panel");
    return serialize(parser);
}

std::string handleCreateGeneralPrefsView(const MessageObject&) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    const DisplayData& s = displayStrings();
    // Built before the first element is added, because its constructor refreshes the cache that
    // the checkbox values below are read from.
    const ViewValues values(context);
    PreferenceManager* prefs = values.prefs;
    Document data("<data/>");
    if (!data.ok) {
        return "";
    }
    auto add = [&data](const char* name, const std::string& text) { data.add(name, text); };
    // Turns a cached key straight into "checked" or "unchecked"; the labels go through add with
    // their own text.
    auto cached = [&values](const char* key) { return values.checked(key); };
    const bool featureEnabled = context->alwaysUpToDateFeatureEnabled;
    add("orbelID", s.accountId);
    add("version", s.version);
    add("settings", s.settingsTab);
    add("signOut", s.signOut);
    add("selfUpdateDeprecatedBannerText", context->getSelfUpdateDeprecatedBannerText());
    add("selfUpdateDeprecatedBannerLearnMoreText", s.selfUpdateDeprecatedLearnMoreText);
    add("manageAccount", s.manageAccount);
    add("isSignOutDisable", boolText(context->signOutDisabled));
    add("launchAtLogin", s.launchAtLoginWin);
    add("showNotificationsValue", cached("showNotifications"));
    add("launchAtLoginValue", cached("launchAtLogin"));
    add("alwaysUpToDate", s.autoSelfUpdatePref);
    // The state and the visibility flag below go together: with the feature off the UI gets
    // "disabled" here and "false" for showAlwaysUptodateCheckBox.
    add("alwaysUpToDateValue", alwaysUpToDateState(values.refreshed));
    add("showAlwaysUptodateCheckBox", boolText(featureEnabled));
    // The element is present only in state 1; in other states it is left out rather than sent as
    // "false".
    if (context->selfUpdateDeprecatedBannerState == 1) {
        add("selfUpdateDeprecatedStateAvailable", "true");
    }
    add("isOXMEnabled", boolText(context->fxsOxmEnabled));
    add("oxmLogin", s.loginToOxmAssets);
    add("oxmLoginValue", cached("loginToOxmAssets"));
    add("mountOXMAtLoginValue", cached("mountAtLogin"));
    add("mountOXMAtLogin", s.mountAssetsAtLogin);
    add("oxmPrefs", s.oxmPreferenceString);
    add("mountAssets", s.mountAssets);
    add("mounting", s.mounting);
    add("unmountAssets", s.unMountAssets);
    // This asks the business-logic applet while the document is being built. Only whether the
    // reply is empty matters here; the drive's root itself is not passed on.
    add("isDriveMounted", boolText(!prefs->isOxmDriveMounted().empty()));

    // The dialog's strings are built in a document of their own and attached as one child at the
    // end. If it cannot be created, the view is still sent, just without this child.
    Document dialog("<OxmPreferencesDialogStrings/>");
    if (dialog.ok) {
        auto addDialog = [&dialog](const char* name, const std::string& text) { dialog.add(name, text); };
        addDialog("oxmPreferencesString", s.oxmPreferenceString);
        addDialog("oxmHostString", s.oxmHostName);
        addDialog("oxmPort", s.oxmPortNum);
        addDialog("oxmUseSsl", s.oxmUseSsl);
        // Shows the set in force, not just the user's own. With no host configured anywhere the
        // built-in "false" gives "unchecked".
        addDialog("oxmUseSslValue", checkbox(prefs->getOxmPreferences().useSsl));
        addDialog("signoutWarning", s.oxmSignoutWarning);
        addDialog("oxmInvalidHostname", s.oxmInvalidHostName);
        addDialog("oxmInvalidPortNumber", s.oxmInvalidPortNumber);
        addDialog("signOutFromOxm", s.oxmSignoutString);
        addDialog("close", s.close);
    }

    add("showNotif", s.showNotif);
    add("attachWindow", s.attachWindow);
    add("attachWindowToMenuBar", cached("attachWindowToMenuBar"));
    add("createFinder", s.createSideBarIcon);
    add("createFinderValue", cached("createFinderSidebar"));

    MessageObject versionRequest;
    versionRequest.targetType = "Core";
    versionRequest.targetID = "Core";
    versionRequest.targetVersion = "1.0";
    versionRequest.message = "GetCurrentApplicationVersion";
    // The call is synchronous because the version is needed in this same document.
    const std::string version = context->getExternalGateway()->sendSyncMessage(versionRequest);
    // Stored for handleShowingPreferences, which shows the version again without asking the host.
    context->setDisplayProductVersion(version);
    // Name and version are joined by one space, so an empty version leaves the name with a
    // trailing space.
    add("versionValue", context->getProductName() + " " + version);

    add("userName", values.profile.DisplayName);
    add("userId", values.profile.Email);
    if (dialog.ok) {
        // Done after the last of the dialog's own elements has been added, so the whole subtree
        // goes in at once, as the last child of data.
        data.parser.addChildToNode(dialog.root, data.root);
    }
    return ui()->sendMessageToUI("CreateGeneralPrefView", serialize(data.parser), true);
}

// Sends values but hardly any labels, since those went out with the general view. The element
// names match that view's, apart from the banner text, which is selfUpdateDeprecatedText here.
std::string handleShowingPreferences(const MessageObject&) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    // Reloads from the store on each showing, so changes made while the window was hidden appear.
    const ViewValues values(context);
    Document data("<data/>");
    if (!data.ok) {
        return "";
    }
    auto add = [&data](const char* name, const std::string& text) { data.add(name, text); };
    auto cached = [&values](const char* key) { return values.checked(key); };
    // Relies on the version that handleCreateGeneralPrefsView stored, so that handler should have
    // run first.
    add("versionValue", context->getProductName() + " " + context->getDisplayProductVersion());
    add("userName", values.profile.DisplayName);
    add("userId", values.profile.Email);
    add("launchAtLoginValue", cached("launchAtLogin"));
    add("attachWindowToMenuBar", cached("attachWindowToMenuBar"));
    add("alwaysUpToDateValue", alwaysUpToDateState(values.refreshed));
    add("selfUpdateDeprecatedText", context->getSelfUpdateDeprecatedBannerText());
    if (context->selfUpdateDeprecatedBannerState == 1) {
        add("selfUpdateDeprecatedStateAvailable", "true");
    }
    add("showAlwaysUptodateCheckBox", boolText(context->alwaysUpToDateFeatureEnabled));
    add("showNotificationsValue", cached("showNotifications"));
    add("isOXMEnabled", boolText(context->fxsOxmEnabled));
    add("oxmLoginValue", cached("loginToOxmAssets"));
    add("mountOXMAtLoginValue", cached("mountAtLogin"));
    add("createFinderValue", cached("createFinderSidebar"));
    // Asked again on each showing, because the drive may have been mounted or unmounted since the
    // view was created.
    add("isDriveMounted", boolText(!values.prefs->isOxmDriveMounted().empty()));
    return ui()->sendMessageToUI("ShowingPreferences", serialize(data.parser), true);
}

// The payload is forwarded unparsed, and the UI's reply is returned to the sender.
std::string handleShowingPanelPreferences(const MessageObject& message) {
    return ui()->sendMessageToUI("ShowingPanelPreferences", message.xmlData, true);
}

std::string handleHandleMessgeFromGeneralPrefView(const MessageObject& message) {
    // The result is "true" whatever the UI manager does with the message.
    ui()->HandleMessgeFromGeneralPrefView(message.xmlData);
    return "true";
}

std::string handleHidePreferencesView(const MessageObject&) {
    ui()->sendMessageToUI("HidePreferencesView", "", true);
    // An alert may still be up over the preferences, so it is hidden along with them. The manager
    // can be null, in which case only the view is hidden.
    if (ErrorListDialogManager* alerts = ApplicationContext::GetInstance()->getErrorListDialogManager()) {
        alerts->hideModalAlert();
    }
    return "true";
}

// Acknowledges the message and changes no state.
std::string handleFilesEnabled(const MessageObject&) {
    K3Log(kK3Trace, kCategory, "FilesEnabled");
    return "true";
}
