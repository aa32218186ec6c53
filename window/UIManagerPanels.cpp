// The panel tree, the UI configuration, the default panel and the
// loaded-applets list, built from the core's applet data.
#include "utils/LogText.h"
#include "window/UIManager.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "preferences/PreferenceManager.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

#include <vector>

namespace {

const char* const kCategory = "UIManager";
const char* const kContainerName = "K3Container";

ExternalGateway* gateway() { return ApplicationContext::GetInstance()->getExternalGateway(); }

// The child elements of every node the query selects, in document order.
// Values from outside are compared with these in code, never spliced into a query.
std::vector<std::map<std::string, std::string>> elements(BrennUtils::XMLParser& doc, const std::string& query) {
    // Each map holds one element's children by name. The count starts at 0, so a query that leaves
    // it untouched gives an empty result.
    std::vector<std::map<std::string, std::string>> out;
    int count = 0;
    ODNodeList list = doc.getNodeListForXQuery(query, &count);
    for (int i = 0; i < count; ++i) out.push_back(doc.getMapFromNode(doc.getNodeAtIndexFromNodeList(list, i)));
    return out;
}

// A missing child and an empty one both read as an empty string, so callers cannot tell them
// apart.
std::string field(const std::map<std::string, std::string>& element, const std::string& name) {
    auto it = element.find(name);
    return it == element.end() ? std::string() : it->second;
}

} // namespace

UIManager* UIManager::GetInstance() { return ApplicationContext::GetInstance()->getUIManager(); }

// Takes m_dataLock, which is not recursive: a caller that already holds it must not call this.
UIManager::PanelMap UIManager::getPanels() const {
    std::lock_guard lock(m_dataLock);
    return m_panels;
}

void UIManager::initializeHiddenPanelList() {
    MessageObject request;
    request.targetType = "Core";
    request.targetID = "Core";
    request.targetVersion = "1.0";
    request.message = "GetHiddenPanelListInfo";
    const std::string reply = gateway()->sendSyncMessage(request);

    BrennUtils::XMLParser doc;
    // With an invalid reply the context's hidden set stays as it was.
    if (!doc.initWithXMLString(reply)) {
        K3Log(kK3Warning, kCategory, "initializeHiddenPanelList: Response XML is not valid");
        return;
    }
    std::set<std::string> hidden;
    int count = 0;
    ODNodeList list = doc.getNodeListForXQuery("/hiddenPanels/panel", &count);
    for (int i = 0; i < count; ++i) {
        std::string name;
        // Lower case here pairs with the ToLower in buildPanels; without both, a panel whose name
        // differs in case would not be recognised as hidden.
        if (doc.getNodeValueAtIndexFromNodeList(list, i, name)) hidden.insert(StringUtils::ToLower(name));
    }
    ApplicationContext::GetInstance()->addHiddenPanels(hidden);
}

// Looks for the first record with this name and type, then places its module path under one of two
// base folders. Without such a record the result is empty.
std::string UIManager::getAppletPathFromRegistrationInfo(BrennUtils::XMLParser& registration, std::string name,
                                                         const std::string& type) {
    std::string modulePath;
    // Kept apart from modulePath, so a record with an empty module_path is not mistaken for a
    // missing one.
    bool found = false;
    for (const auto& element :
         elements(registration, "//applet_registration_info/applet_registration_element")) {
        if (field(element, "name") == name && field(element, "type") == type) {
            modulePath = field(element, "module_path");
            found = true;
            break;
        }
    }
    if (!found) return std::string();

    std::string path;
    BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kBundleParentDir, path);
    // The first candidate lies one level above the directory just obtained.
    BrennUtils::FileUtils::GetParentDirectory(path);
    path += "/" + modulePath;
    // If the first candidate does not exist, the common desktop folder is used. That second path
    // is returned without a check, so a non-empty result does not prove the file is there.
    if (!BrennUtils::FileUtils::PathExists(path)) {
        path.clear();
        BrennUtils::FileUtils::GetDirectoryPath(BrennUtils::FileUtils::kDesktopCommonDir, path);
        path += "/" + modulePath;
    }
    return path;
}

bool UIManager::buildPanelHierarchy(BrennUtils::XMLParser& relationship, const std::string& parentName,
                                    const std::string& parentType, const std::string& parentVersion,
                                    BrennUtils::XMLParser& registration) {
    // Works on a copy so that entries of other parents survive and the lock is free during the
    // recursion, which calls the gateway. The lock is taken again just to swap in the finished
    // tree.
    PanelMap tree = getPanels();
    std::set<std::string> path;
    const bool any = buildPanels(tree, relationship, parentName, parentType, parentVersion, registration, path);
    std::lock_guard lock(m_dataLock);
    m_panels = std::move(tree);
    return any;
}

// Collects the parent's panels, builds each one's own subtree first, then stores the parent's
// children. The result tells the caller whether the parent is a manager or a leaf.
bool UIManager::buildPanels(PanelMap& tree, BrennUtils::XMLParser& relationship, const std::string& parentName,
                            const std::string& parentType, const std::string& parentVersion,
                            BrennUtils::XMLParser& registration, std::set<std::string>& path) {
    std::vector<std::map<std::string, std::string>> matches;
    for (auto& element : elements(relationship, "//applet_relationship_info/applet_relationship_element")) {
        // Name, type and version must all agree, so a panel registered for another version of the
        // parent is left out.
        if (field(element, "relationship") == "PanelOf" && field(element, "relative_name") == parentName &&
            field(element, "relative_type") == parentType && field(element, "relative_version") == parentVersion) {
            matches.push_back(std::move(element));
        }
    }

    auto existing = tree.find(parentName);
    // A copy, not a reference: the recursion below adds and erases entries in the same tree.
    // Starting from the existing children means a repeated build adds to them or replaces them by
    // order.
    ChildMap children = existing == tree.end() ? ChildMap() : existing->second;
    ApplicationContext* context = ApplicationContext::GetInstance();
    path.insert(parentName);
    for (const auto& element : matches) {
        const std::string name = field(element, "name");
        // An applet listed as its own panel is passed over silently; the ancestor check below
        // would also catch it, but with a warning.
        if (name == parentName) continue;
        // Skipped before the recursion, so the panels below a hidden one are not reached through
        // it either.
        if (context->isHiddenPanel(StringUtils::ToLower(name))) continue;
        if (path.count(name)) {
            // A longer cycle in the data (A is a panel of B and B of A).
            K3Log(kK3Warning, kCategory, "buildPanelHierarchy: %s is its own ancestor, skipped", logSafe(name));
            continue;
        }
        ChildPanel child;
        child.uiAppletId = name + "_UI";
        child.blAppletId = name + "_BL";
        child.name = name;
        child.type = field(element, "type");
        child.version = field(element, "version");
        // The gateway's own instance ID goes to each panel, so panels cannot be told apart by it.
        child.instanceId = gateway()->getAppletInstanceID();
        child.path = getAppletPathFromRegistrationInfo(registration, name, "UI");
        child.relativeOrder = field(element, "relative_order");
        if (!buildPanels(tree, relationship, name, child.type, child.version, registration, path)) {
            // The recursion stores an entry even for a panel without children. Erasing it keeps
            // leaves out of the tree, which is how buildUIConfig tells a panel from a manager.
            tree.erase(name);
        }
        // The order text is the key: of two siblings with the same relative_order, or with none,
        // the later one in the data replaces the earlier.
        children[child.relativeOrder] = child;
    }
    // Only the current chain of ancestors stays in the set, so the same panel may still appear
    // under two different parents.
    path.erase(parentName);
    tree[parentName] = std::move(children);
    // Counts the matches before filtering. A parent whose panels are all hidden returns true and
    // keeps an empty entry, so it still counts as a manager.
    return !matches.empty();
}

void UIManager::buildUIConfig(BrennUtils::XMLParser& config, ChildMap& children, ODNode& parent) {
    // Takes one copy of the tree for the whole recursion, so a tree published meanwhile cannot mix
    // into the document.
    buildUIConfig(config, getPanels(), children, parent);
}

void UIManager::buildUIConfig(BrennUtils::XMLParser& config, const PanelMap& tree, ChildMap& children,
                              ODNode& parent) {
    for (auto& [order, child] : children) {
        ODNode applet = nullptr;
        // When the element cannot be added, its whole subtree is left out and the siblings go on.
        if (!config.addChildToNode("applet", "", parent, applet)) continue;
        config.addAttributeToNode(applet, "id", child.name + "_UI");
        config.addAttributeToNode(applet, "version", child.version);
        config.addAttributeToNode(applet, "instance", child.instanceId);
        config.addAttributeToNode(applet, "relativeOrder", child.relativeOrder);
        config.addAttributeToNode(applet, "path", child.path);
        auto entry = tree.find(child.name);
        if (entry != tree.end()) {
            // The recursion takes a modifiable map while the tree is const, hence the copy.
            ChildMap grandChildren = entry->second;
            buildUIConfig(config, tree, grandChildren, applet);
            config.addAttributeToNode(applet, "type", "manager");
        } else {
            config.addAttributeToNode(applet, "type", "panel");
        }
    }
}

// Asks the core for both lists, picks the root applet, builds the tree and writes the config from
// it. The parsed registration data stays with the caller through the reference.
void UIManager::buildUIConfiguration(BrennUtils::XMLParser& registration, std::string& rootName,
                                     std::string& configXml) {
    MessageObject relationshipRequest;
    relationshipRequest.message = "GetAppletRelationshipInfo";
    MessageObject registrationRequest;
    registrationRequest.message = "GetAppletRegistrationInfo";
    BrennUtils::XMLParser relationship;
    relationship.initWithXMLString(gateway()->sendMessageToCore(relationshipRequest));
    registration.initWithXMLString(gateway()->sendMessageToCore(registrationRequest));

    std::map<std::string, std::string> root;
    auto standalone = elements(relationship, "//applet_relationship_info/applet_relationship_element");
    for (auto& element : standalone) {
        // The first Standalone element becomes the root and later ones are ignored. If there is
        // none, the root's fields all read as empty.
        if (field(element, "relationship") == "Standalone") {
            root = std::move(element);
            break;
        }
    }
    rootName = field(root, "name");
    const std::string rootType = field(root, "type");
    const std::string rootVersion = field(root, "version");

    BrennUtils::XMLParser config;
    ODNode configRoot = nullptr;
    ODNode container = nullptr;
    config.initWithXMLString("<config/>");
    config.getRootNode(configRoot);
    config.addChildToNode("applet", "", configRoot, container);
    config.addAttributeToNode(container, "id", rootName + "_" + rootType);
    config.addAttributeToNode(container, "version", rootVersion);
    config.addAttributeToNode(container, "relativeOrder", field(root, "relative_order"));
    config.addAttributeToNode(container, "path", getAppletPathFromRegistrationInfo(registration, rootName, rootType));
    config.addAttributeToNode(container, "type", "manager");

    // Built aside and published whole, so readers on other threads never see half a tree.
    PanelMap tree;
    std::set<std::string> path;
    buildPanels(tree, relationship, rootName, rootType, rootVersion, registration, path);
    // The panels are looked up under the fixed container name, not under rootName. Without such an
    // entry operator[] adds an empty one, and the container element gets no children.
    ChildMap top = tree[kContainerName];
    buildUIConfig(config, tree, top, container);
    {
        std::lock_guard lock(m_dataLock);
        // Publishes the same tree the config was written from, so the two agree.
        m_panels = tree;
    }
    config.getXMLString(configXml);
}

// Three sources in falling priority: the applet named on the command line, the container BL's
// answer, the last visited tab. Example: with no command-line applet and a hidden BL answer, the
// last tab is returned.
std::string UIManager::getDefaultPanel() {
    ApplicationContext* context = ApplicationContext::GetInstance();
    std::string fromBL = context->getContainerBL().sendMessageToBL("FetchDefaultPanel", "", false);
    if (!fromBL.empty()) {
        K3Log(kK3Trace, kCategory, "getDefaultPanel: Container BL returned %s as default", logSafe(fromBL));
        if (isAppletHidden(fromBL)) fromBL.clear();
    }

    PreferenceManager* prefs = context->getPrefsManager();
    std::string lastTab;
    if (prefs) {
        // The preference is loaded before its cached value is read on the next line.
        prefs->loadGeneralPref("lastTabVisited", "HomePanel_UI", false);
        lastTab = prefs->getCachedPref("lastTabVisited");
    }
    // A remembered tab may have been hidden since, so the home panel takes its place.
    if (isAppletHidden(lastTab)) lastTab = "HomePanel_UI";

    BrennUtils::XMLParser commandLine;
    std::string named;
    if (commandLine.initWithXMLString(context->getCommandLineXml())) {
        commandLine.stringValueForXQuery("//CommandLineArguments/appletID", named);
    }
    if (!named.empty()) {
        // Mapped before the hidden check, so it is the apps panel's visibility that counts.
        if (named == "TSM_UI") named = "AppsPanel_UI";
        if (!isAppletHidden(named)) {
            // The command line may name the business half of a panel, while a UI applet ID is
            // returned: "AppsPanel_BL" becomes "AppsPanel_UI".
            StringUtils::Replace(named, "BL", "UI");
            return named;
        }
    }
    return fromBL.empty() ? lastTab : fromBL;
}

std::string UIManager::getLoadedAppletsXml() {
    K3Log(kK3Trace, kCategory, "Inside UIManager::getLoadedAppletsXml() to Return the Loaded Applets List");
    BrennUtils::XMLParser list;
    ODNode root = nullptr;
    list.initWithXMLString("<applets/>");
    list.getRootNode(root);
    // Walks a copy of the tree, one map of children per parent, so the list is flat and a panel
    // that sits under two parents appears twice.
    for (const auto& [parent, children] : getPanels()) {
        for (const auto& [order, child] : children) {
            ODNode applet = nullptr;
            if (!list.addChildToNode("applet", "", root, applet)) continue;
            list.addMapToNode(applet, {{"appletID", child.uiAppletId},
                                       {"appletVersion", child.version},
                                       {"instanceID", child.instanceId}});
        }
    }
    // These two are not panels of the tree, so they are added by hand: the module's native side
    // and the sign-in view framework.
    addChildInLoadXML(list, root, "K3Container_UINative", "1.0", gateway()->getAppletInstanceID());
    addChildInLoadXML(list, root, "PYX_UIX", "1.0", "UIXInstance");
    std::string xml;
    list.getXMLString(xml);
    K3Log(kK3Trace, kCategory, "Loaded Applet List XML is %s ....", logSafe(xml));
    return xml;
}

void UIManager::addChildInLoadXML(BrennUtils::XMLParser& list, ODNode& root, const std::string& appletID,
                                  const std::string& appletVersion, const std::string& instanceID) {
    // Writes the same three children as the panel entries above, so readers of the list find one
    // shape throughout.
    ODNode applet = nullptr;
    if (!list.addChildToNode("applet", "", root, applet)) return;
    list.addChildToNode("appletID", appletID, applet);
    list.addChildToNode("appletVersion", appletVersion, applet);
    list.addChildToNode("instanceID", instanceID, applet);
}

// This and the next method test the same value, so at one moment the alert and the full-screen
// view cannot both be the active container.
bool UIManager::isModalAlertVisible() { return ApplicationContext::GetInstance()->activeContainer.load() == 1; }

bool UIManager::isFullScreenViewVisible() { return ApplicationContext::GetInstance()->activeContainer.load() == 2; }

// Returned by value: the copy is made before the lock is released, so a setter on another thread
// cannot change the text while the caller uses it. The getters below work the same way.
std::string UIManager::getViewGuid() const {
    std::lock_guard lock(m_dataLock);
    return m_viewGuid;
}

std::string UIManager::getSignInViewGuid() const {
    std::lock_guard lock(m_dataLock);
    return m_signInViewGuid;
}

std::string UIManager::getType3SignInViewGuid() const {
    std::lock_guard lock(m_dataLock);
    return m_type3SignInViewGuid;
}

std::string UIManager::getSignInHostHTMLPath() const {
    std::lock_guard lock(m_dataLock);
    return m_signInHostHTMLPath;
}

void UIManager::setSignInHostHTMLPath(const std::string& path) {
    std::lock_guard lock(m_dataLock);
    m_signInHostHTMLPath = path;
}

// Each setter locks for its own string alone; two GUIDs set one after the other are not updated as
// a unit for a reader on another thread.
void UIManager::setViewGuid(const std::string& guid) {
    std::lock_guard lock(m_dataLock);
    m_viewGuid = guid;
}

void UIManager::setSignInViewGuid(const std::string& guid) {
    std::lock_guard lock(m_dataLock);
    m_signInViewGuid = guid;
}

void UIManager::setType3SignInViewGuid(const std::string& guid) {
    std::lock_guard lock(m_dataLock);
    m_type3SignInViewGuid = guid;
}
