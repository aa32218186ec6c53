// The one manager of the container's web UI: the panel tree and the UI
// configuration built from the core's applet data, the main web view
// (creation, initialisation, every message to the web UI) and the sign-in
// views of the HTML view framework "PYX_UIX".
//
// Threads: view creation and view initialisation are serialised by two
// recursive named locks, taken in the order create, then init, and held across
// synchronous sends. The panel tree and the view GUIDs are also read from other
// threads (the service-start broadcast, the service monitor, the browser
// callback), so they sit behind m_dataLock, which is never held across a send:
// readers work on copies, and a rebuilt tree is published whole.
#pragma once

#include "utils/NativeCriticalSection.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

class MessageObject;
namespace BrennUtils {
class XMLParser;
}
typedef void* ODNode;

// Serialises the whole of UIManager::createView ("TSRC.LOCK.UICREATEVIEW.ID").
extern BrennUtils::NativeCriticalSection uiCreateViewCriticalSection;
// Serialises the whole of UIManager::initView ("TSRC.LOCK.UIINITVIEW.ID").
extern BrennUtils::NativeCriticalSection uiInitViewCriticalSection;

class UIManager {
public:
    // One panel applet of the tree.
    struct ChildPanel {
        std::string uiAppletId;  // name + "_UI"
        std::string blAppletId;  // name + "_BL"
        std::string name;
        std::string type;
        std::string version;
        std::string instanceId;  // the module's own applet instance ID
        std::string path;        // registration path of (name, "UI")
        std::string relativeOrder;
    };
    // Children by relative-order text (byte-wise order: "10" before "2").
    using ChildMap = std::map<std::string, ChildPanel>;
    // Parent name to its children; a parent has an entry exactly when the
    // relationship data names at least one panel of it.
    using PanelMap = std::map<std::string, ChildMap>;

    // The manager of the module's current life (the application context owns it).
    static UIManager* GetInstance();

    // --- panel tree and UI configuration ---------------------------------
    // Adds the core's hidden panels, lower-cased, to the context's set.
    void initializeHiddenPanelList();
    std::string getAppletPathFromRegistrationInfo(BrennUtils::XMLParser& registration, std::string name,
                                                  const std::string& type);
    // Fills the parent's entry of m_panels and, recursively, its children's;
    // whether the relationship data names any panel of the parent.
    bool buildPanelHierarchy(BrennUtils::XMLParser& relationship, const std::string& parentName,
                             const std::string& parentType, const std::string& parentVersion,
                             BrennUtils::XMLParser& registration);
    // Appends one "applet" element per child under parent, recursing into managers.
    void buildUIConfig(BrennUtils::XMLParser& config, ChildMap& children, ODNode& parent);
    // The applet ID of the tab to show first.
    std::string getDefaultPanel();
    // The "applets" list sent as "tsrc.core.AppletRegistration".
    std::string getLoadedAppletsXml();
    void addChildInLoadXML(BrennUtils::XMLParser& list, ODNode& root, const std::string& appletID,
                           const std::string& appletVersion, const std::string& instanceID);
    bool isModalAlertVisible();
    bool isFullScreenViewVisible();
    float getEffectiveDpiRatio() { return 1.0f; }

    // A copy of the panel tree as it is now.
    PanelMap getPanels() const;

    // --- main web view ------------------------------------------------------
    // "<OutXMLData><MainWindowPtr>0x…</MainWindowPtr></OutXMLData>", or "<error/>".
    std::string createView(bool initAfterDOMReady);
    // Always "true".
    std::string initView(bool reload);
    // To "K3Container_UICore" (toCore) or "K3Container_UI", inside the envelope
    // "xmldata" whose first child "guid" names the main view; the reply.
    std::string sendMessageToUI(const std::string& message, const std::string& xmlData, bool toCore);
    void sendMessageToSubPanels(const std::string& message, const std::string& xmlData);
    void loadUICore();
    void loadUIApplet();
    void PinToMenu(bool pin);

    // --- events of the preferences view and the deprecation banner ---------
    // The general tab's switches, links and asset-server actions ("//UserAction"
    // and "//Value"): "Success", "Failure" or a failure text of the
    // asset-server dialog.
    std::string HandleMessgeFromGeneralPrefView(const std::string& xmlData);
    // The banner's learn-more and close clicks: "Success" or "Failure".
    std::string HandleMessagesFromSelfUpdateDeprecatedBanner(const std::string& xmlData);
    // "onSignOutClicked" to the module itself, whose handler asks the user to confirm.
    void requestSignOut();

    // --- sign-in views ------------------------------------------------------
    std::string sendMessageToPyx(const std::string& message, const std::string& xmlData, const std::string& guid,
                                 bool mainThread);
    void showSignInView(bool show);
    void resizeView();
    bool isIDXViewShown() const { return m_isSignInViewShown.load(); }
    // "<OutXMLData><MainWindowPtr>0x…</MainWindowPtr></OutXMLData>", or "<error/>".
    std::string createSignInView();
    void destroyView();
    void destroySignInView();
    void destroyType3SignInView();
    // "Success", "Failure" or "<error/>".
    std::string createType3SignInView(const std::string& url, const std::string& title);
    void showType3SignInView(bool show);
    // The HTML view framework's call for every message of a browser page.
    static int PyxCallback(const char* name, const char* data);

    // The view GUIDs and the sign-in page, read and written as copies.
    std::string getViewGuid() const;
    std::string getSignInViewGuid() const;
    std::string getType3SignInViewGuid() const;
    std::string getSignInHostHTMLPath() const;
    void setSignInHostHTMLPath(const std::string& path);

    // --- asset-server sign-in screen (UIManagerOxm.cpp) ----------------------
    // The web UI draws the screen inside the main view; each operation sends it
    // one "handleOXMWorkflow". The web UI's replies are not read.
    std::string createOXMView();  // always ""
    void initOXMSignInView();
    std::string updateOXMView(const std::string& errorType);  // always ""
    void showOXMSignInView(bool show);

    // --- web-UI events -------------------------------------------------------
    // The avatar menu's events ("//UserAction"), each reported to analytics.
    void HandleMessageFromAvatar(const std::string& xmlData);
    // The settings click of the web UI: nothing to do natively.
    void HandleSettingsItemClick(const std::string& xmlData) { (void)xmlData; }

    // --- flags shared with handlers and threads ----------------------------
    std::atomic<bool> m_isViewCreated{false};
    std::atomic<bool> m_isSignInViewShown{true};
    std::atomic<bool> m_isSignInViewCreated{true};
    std::atomic<int> m_oxmMountState{0};
    std::atomic<bool> m_oxmLoginFlag{false};
    std::atomic<bool> m_isDOMReady{false};
    std::atomic<bool> m_isDOCReady{false};

private:
    friend class ApplicationContext;
    UIManager() = default;
    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    // The recursion of buildPanelHierarchy over a working tree; `path` holds
    // the names above this parent, so a cycle in the data ends.
    bool buildPanels(PanelMap& tree, BrennUtils::XMLParser& relationship, const std::string& parentName,
                     const std::string& parentType, const std::string& parentVersion,
                     BrennUtils::XMLParser& registration, std::set<std::string>& path);
    void buildUIConfig(BrennUtils::XMLParser& config, const PanelMap& tree, ChildMap& children, ODNode& parent);
    // Under the create lock: the tree and the "<config/>" document; writes the
    // root applet's name into rootName and the serialised config into configXml.
    void buildUIConfiguration(BrennUtils::XMLParser& registration, std::string& rootName, std::string& configXml);
    // A record from the module itself ("K3Container_UINative" 1.0, own instance).
    static MessageObject nativeRecord(const std::string& targetType, const std::string& targetID,
                                      const std::string& targetVersion, const std::string& message);
    void setViewGuid(const std::string& guid);
    void setSignInViewGuid(const std::string& guid);
    void setType3SignInViewGuid(const std::string& guid);

    mutable std::mutex m_dataLock;  // never held across a send
    PanelMap m_panels;
    std::string m_viewGuid;
    std::string m_signInViewGuid;
    std::string m_type3SignInViewGuid;
    std::string m_signInHostHTMLPath;
};
