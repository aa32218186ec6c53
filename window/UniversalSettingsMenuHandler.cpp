/*
 * Builds the settings menu from two XML documents and sends clicks back to the applets that own
 * the entries. A rebuild empties the model, asks the business-logic applet for the panels' menus
 * when the full menu is allowed, grafts in the container's own groups and turns the merged tree
 * into numbered entries. The entries are owned by the top-level list and their submenus, while the
 * map holds plain pointers into them for looking up a clicked tag. The two must therefore change
 * together: an entry leaves the map before it is destroyed.
 */
#include "utils/LogText.h"
#include "window/UniversalSettingsMenuHandler.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/LocManager.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "preferences/UserProfileData.h"
#include "utils/ProcessUtils.h"
#include "utils/XMLParser.h"
#include "window/UIManager.h"

// Marks a separator through its displayName; buildFromPanels puts such an entry between groups.
const std::string SettingMenuItem::SEPARATOR = "SEPARATOR";

namespace {

constexpr const char* kCategory = "UniversalSettingsMenuHandler";
constexpr const char* kServiceProcessName = "Orbel Desktop Service";
// The counter is raised before an entry is numbered, so the first entry of a build is 9001.
constexpr int kFirstCounterValue = 9000;

// childElements relies on the name being empty for nodes that are not elements.
std::string elementName(BrennUtils::XMLParser& parser, ODNode node) {
    std::string name;
    parser.getNodeTag(node, name);
    return name;
}

// The element's text content (all descendant text); the XML text of its first
// child when it has no readable text content.
std::string elementText(BrennUtils::XMLParser& parser, ODNode node) {
    std::map<std::string, std::string> entry = parser.getMapOfNode(node);
    if (!entry.empty()) {
        return entry.begin()->second;
    }
    std::string text;
    parser.getNodeXMLString(node, text);
    return text;
}

// The element children of a node, in document order (text and whitespace left out).
std::vector<ODNode> childElements(BrennUtils::XMLParser& parser, ODNode node) {
    std::vector<ODNode> out;
    // Starts at zero so that a node without children yields an empty result.
    int count = 0;
    ODNodeList list = parser.getChildrenNodeList(node, &count);
    for (int i = 0; i < count; ++i) {
        ODNode child = parser.getNodeAtIndexFromNodeList(list, i);
        if (!elementName(parser, child).empty()) {
            out.push_back(child);
        }
    }
    return out;
}

} // namespace

UniversalSettingsMenuHandler::~UniversalSettingsMenuHandler() { destroySettingsMenuVector(); }

void UniversalSettingsMenuHandler::destroySettingsMenuVector() {
    // The map points into the entries: it must not outlive them.
    m_menuMap.clear();
    m_menuItems.clear();
}

// Registers the entry without taking ownership. An entry already stored under the same identifier
// is replaced in the map, and null is ignored.
void UniversalSettingsMenuHandler::addMenuItem(SettingMenuItem* item) {
    if (item) {
        m_menuMap[item->identifier] = item;
    }
}

// Erases an identifier just when it still points to this very entry, so one since taken over by
// another entry survives. It reads the entry and its children, so it has to run before they are
// destroyed.
void UniversalSettingsMenuHandler::forget(SettingMenuItem* item) {
    auto found = m_menuMap.find(item->identifier);
    if (found != m_menuMap.end() && found->second == item) {
        m_menuMap.erase(found);
    }
    for (const auto& child : item->children) {
        forget(child.get());
    }
}

bool UniversalSettingsMenuHandler::shouldShowFullMenu() const {
    ApplicationContext* context = ApplicationContext::GetInstance();
    UserProfileData* profile = context->getUserProfile();
    // Without a profile the user counts as signed out and gets the reduced menu.
    if (!profile) {
        return false;
    }
    // A copy: the service monitor may be writing the profile meanwhile.
    UserProfileFields fields = profile->snapshot();
    UIManager* ui = UIManager::GetInstance();
    return !fields.Email.empty() && !fields.AccessToken.empty() && !ui->isIDXViewShown() &&
           !ui->isModalAlertVisible();
}

// The old model goes first, so pointers obtained from getMenuItems or getMenuMap are dead after
// this call. When buildFromPanels returns early the menu is left empty, not as it was before. A
// failure by exception also empties it and is passed on to the caller.
void UniversalSettingsMenuHandler::getSettingsMenuDataForPanels() {
    destroySettingsMenuVector();
    // A build cut short (an allocation that failed) leaves no model: the map
    // would point into entries that went with it.
    try {
        buildFromPanels();
    } catch (...) {
        destroySettingsMenuVector();
        throw;
    }
}

void UniversalSettingsMenuHandler::buildFromPanels() {
    ApplicationContext* context = ApplicationContext::GetInstance();
    UIManager* ui = UIManager::GetInstance();
    // An empty list that stands in when the panels are not asked. It still gives the container's
    // groups a root to be grafted onto.
    std::string document = "<PanelMenuLists></PanelMenuLists>";
    const bool full = shouldShowFullMenu();
    if (full && !ui->isModalAlertVisible()) {
        // Returns before the container's entries are added, so with the service down a signed-in
        // user's model stays empty.
        if (BrennUtils::ProcessUtils::GetProcessInstancesCount(kServiceProcessName, false, "") < 1) {
            K3Log(kK3Error, kCategory, "Service is not running, so skipping the call to GetPanelMenuList");
            return;
        }
        ContainerBL bl = context->getContainerBL();
        MessageObject request;
        request.targetID = bl.appletID;
        request.targetVersion = bl.appletVersion;
        request.targetInstanceID = bl.appletInstanceID;
        request.message = "GetPanelMenuList";
        request.xmlData = "";
        document = context->getExternalGateway()->sendSyncMessageToApplet(request);
    }

    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(document)) {
        K3Log(kK3Error, kCategory, "Failed to init parser for response with xml : %s", logSafe(document));
        return;
    }
    // The views are checked again because the synchronous request above takes time, and an alert
    // may have appeared meanwhile. A full-screen view reduces the container's own entries but
    // doesn't stop the panels from being asked.
    const bool containerFull = full && !ui->isModalAlertVisible() && !ui->isFullScreenViewVisible();
    const std::string containerXml = ContainerUniversalSettings::getContainerSettingsMenuList(containerFull);
    BrennUtils::XMLParser containerParser;
    if (!containerParser.initWithXMLString(containerXml)) {
        K3Log(kK3Error, kCategory, "Failed to init parser for containerSetting with xml : %s", logSafe(containerXml));
        return;
    }
    ODNode root = nullptr;
    ODNode containerRoot = nullptr;
    // Puts the container's PanelMenus element under the root of the panels' document, so the one
    // query below finds both sorts of group and they are handled alike.
    if (!parser.getRootNode(root) || !containerParser.getRootNode(containerRoot) ||
        !parser.addChildToNode(containerRoot, root)) {
        return;
    }

    int groupCount = 0;
    ODNodeList groups = parser.getNodeListForXQuery("//PanelMenuLists/PanelMenus/PanelMenuItemList", &groupCount);
    int counter = kFirstCounterValue;
    for (int g = 0; g < groupCount; ++g) {
        ODNode group = parser.getNodeAtIndexFromNodeList(groups, g);
        std::string appletId, appletVersion, appletInstanceId;
        std::vector<std::unique_ptr<SettingMenuItem>> entries;
        // The order of the children matters: addMenuItems copies the applet's ID, version and
        // instance ID into the entries as it meets the list, so these must come before
        // menuItemList. addGroup writes them in that order.
        for (ODNode child : childElements(parser, group)) {
            const std::string name = elementName(parser, child);
            if (name == "id") {
                appletId = elementText(parser, child);
            } else if (name == "version") {
                appletVersion = elementText(parser, child);
            } else if (name == "instanceId") {
                appletInstanceId = elementText(parser, child);
            } else if (name == "menuItemList") {
                // A later list replaces an earlier one: its entries go for good,
                // so none of their identifiers stays clickable.
                for (const auto& entry : entries) {
                    forget(entry.get());
                }
                entries = addMenuItems(parser, child, counter, appletId, appletVersion, appletInstanceId);
            }
        }
        // Moves the owning pointers, not the entries, so the addresses held by the map stay valid.
        m_menuItems.insert(m_menuItems.end(), std::make_move_iterator(entries.begin()),
                           std::make_move_iterator(entries.end()));
        // Separators stand between groups and not after the last: three groups give two. They are
        // not put in the map.
        if (g + 1 < groupCount) {
            auto separator = std::make_unique<SettingMenuItem>();
            separator->identifier = std::to_string(counter);
            separator->displayName = SettingMenuItem::SEPARATOR;
            m_menuItems.push_back(std::move(separator));
            ++counter;
        }
    }
}

std::vector<std::unique_ptr<SettingMenuItem>> UniversalSettingsMenuHandler::addMenuItems(
    BrennUtils::XMLParser& parser, ODNode node, int& counter, const std::string& appletId,
    const std::string& appletVersion, const std::string& appletInstanceId) {
    std::vector<std::unique_ptr<SettingMenuItem>> result;
    if (!node) {
        return result;
    }
    for (ODNode element : childElements(parser, node)) {
        // The result owns the entry before the map points to it, and the entry's address stays the
        // same when the vector grows.
        SettingMenuItem* entry = result.emplace_back(std::make_unique<SettingMenuItem>()).get();
        entry->appletId = appletId;
        entry->appletVersion = appletVersion;
        entry->appletInstanceId = appletInstanceId;
        // An entry is numbered before its submenu, and the counter is shared through the
        // recursion. If the first entry is 9001 and has two children, they become 9002 and 9003
        // and the next sibling 9004.
        ++counter;
        entry->identifier = std::to_string(counter);
        addMenuItem(entry);
        for (ODNode field : childElements(parser, element)) {
            const std::string name = elementName(parser, field);
            if (name == "context") {
                // Kept as the XML of the whole element, tags included, while the display name is
                // plain text. dispatchMenuItemClick compares against this form, and
                // isMenuItemWithContextEnabled must be given it too.
                parser.getXMLStringOfNode(field, entry->context);
            } else if (name == "displayText") {
                entry->displayName = elementText(parser, field);
            } else if (name == "enabled") {
                // Just the exact text "false" disables an entry. Without this field the entry
                // keeps its default.
                entry->enabled = elementText(parser, field) != "false";
            } else if (name == "menuItemList") {
                // A repeated submenu replaces the earlier one. The old children must leave the map
                // first, as the assignment below destroys them.
                for (const auto& child : entry->children) {
                    forget(child.get());
                }
                entry->children = addMenuItems(parser, field, counter, appletId, appletVersion, appletInstanceId);
            }
        }
    }
    return result;
}

std::string UniversalSettingsMenuHandler::isMenuItemWithContextEnabled(const std::string& context) {
    // Submenus are not searched. A disabled entry with the same context doesn't end the search, so
    // a later enabled one still counts.
    for (const auto& entry : m_menuItems) {
        if (entry->context == context && entry->enabled) {
            return "true";
        }
    }
    return "false";
}

void UniversalSettingsMenuHandler::dispatchMenuItemClick(int tag, bool forceQuit) {
    // The tag is the identifier as a number: tag 9001 finds the entry stored under "9001".
    auto found = m_menuMap.find(std::to_string(tag));
    if (found == m_menuMap.end()) {
        return;
    }
    const SettingMenuItem* entry = found->second;
    MessageObject click;
    click.targetID = entry->appletId;
    click.targetVersion = entry->appletVersion;
    click.targetInstanceID = entry->appletInstanceId;
    // Force quit takes effect just on the quit entry; with another entry the flag is ignored and
    // the click goes out as usual.
    click.message = forceQuit && entry->context == "<context>QUIT_K3</context>" ? "ForceQuit"
                                                                                : "ContainerMenuItemClicked";
    // The context goes back as it was received, which tells the applet which of its entries was
    // clicked.
    click.xmlData = entry->context;
    click.isAsync = true;
    ApplicationContext::GetInstance()->getExternalGateway()->sendMessageToApplet(click);
}

namespace {

// One item of a container group before it is written as XML. The field disabled is written as an
// enabled element with the text "false", and left out otherwise.
struct ContainerEntry {
    std::string context;
    std::string textKey;  // empty: neither displayText nor order is written
    std::string order;
    bool disabled;
};

// Appends one group in the shape buildFromPanels reads, with the applet's identity ahead of the
// list. A group whose element can't be made is dropped; an item that fails is skipped and the rest
// still go in.
void addGroup(BrennUtils::XMLParser& parser, ODNode root, const std::string& id, const std::string& version,
              const std::string& instanceId, const std::vector<ContainerEntry>& entries) {
    ODNode group = nullptr;
    ODNode list = nullptr;
    if (!parser.addChildToNode("PanelMenuItemList", "", root, group)) {
        return;
    }
    parser.addChildToNode("id", id, group);
    parser.addChildToNode("version", version, group);
    parser.addChildToNode("instanceId", instanceId, group);
    if (!parser.addChildToNode("menuItemList", "", group, list)) {
        return;
    }
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    for (const ContainerEntry& entry : entries) {
        ODNode item = nullptr;
        if (!parser.addChildToNode("menuitem", "", list, item)) {
            continue;
        }
        parser.addChildToNode("context", entry.context, item);
        if (!entry.textKey.empty()) {
            // Without a LocManager the element is written with empty text.
            parser.addChildToNode("displayText", loc ? loc->getLocalizedData(entry.textKey) : "", item);
            parser.addChildToNode("order", entry.order, item);
        }
        if (entry.disabled) {
            parser.addChildToNode("enabled", "false", item);
        }
    }
}

} // namespace

// Builds the container's three groups: general, window switch and quit. The reduced form keeps
// help, the switch and quit, and drops account and preferences. Returns empty text when the
// document can't be started.
std::string ContainerUniversalSettings::getContainerSettingsMenuList(bool full) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    const int attachMode = context->attachMode.load();
    const ContainerBL bl = context->getContainerBL();
    const bool preferencesDisabled = !context->preferencesEnabled();

    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!parser.initWithXMLString("<PanelMenus/>") || !parser.getRootNode(root)) {
        return "";
    }

    std::vector<ContainerEntry> general;
    // The core is asked for the online state just when the account entry is going to be offered.
    // The reply "false" disables the entry; another reply, even an empty one, leaves it to the
    // preferences setting.
    if (full && !context->avatarFeatureEnabled.load()) {
        const std::string online = context->sendSyncMessageToCore("IsOnline", "<valid/>", false, false);
        general.push_back({"MANAGE_ACCOUNT", "$$$/TSRC/ManageAccount", "20",
                           preferencesDisabled || online == "false"});
    }
    if (full) {
        general.push_back({"PREFERENCES", "$$$/TSRC/Preferences", "10", preferencesDisabled});
    }
    general.push_back({"HELP", "$$$/TSRC/Help", "10", false});
    addGroup(parser, root, bl.appletID, bl.appletVersion, bl.appletInstanceID, general);

    // The label names the state to switch to: mode 0 offers pinning in the menu, mode 1 opening as
    // a window. Another mode leaves the key empty, and addGroup then writes the entry without text
    // or order.
    std::string switchKey;
    if (attachMode == 0) {
        switchKey = "$$$/TSRC/PinInMenu";
    } else if (attachMode == 1) {
        switchKey = "$$$/TSRC/OpenAsWindow";
    }
    // The switch and quit entries are groups of their own, so separators set them apart. Their
    // clicks go to K3Container_BL, while those of the general group go to the applet named by
    // getContainerBL.
    addGroup(parser, root, "K3Container_BL", "1.0", bl.appletInstanceID, {{"OPEN_AS_WINDOW", switchKey, "10", false}});
    addGroup(parser, root, "K3Container_BL", "1.0", bl.appletInstanceID,
             {{"QUIT_K3", "$$$/TSRC/Quit", "10", !context->quitEnabled()}});

    std::string xml;
    parser.getXMLString(xml);
    return xml;
}
