// The settings menu's model. Each time the menu opens it is rebuilt from the
// panels' menus (collected by the business-logic applet) and the container's
// own items; a click goes to the applet that contributed the entry, which
// alone decides what it does.
#pragma once

#include "window/SettingMenuItem.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef void* ODNode;
namespace BrennUtils {
class XMLParser;
}

class UniversalSettingsMenuHandler {
public:
    UniversalSettingsMenuHandler() = default;
    ~UniversalSettingsMenuHandler();
    UniversalSettingsMenuHandler(const UniversalSettingsMenuHandler&) = delete;
    UniversalSettingsMenuHandler& operator=(const UniversalSettingsMenuHandler&) = delete;

    // Rebuilds the whole model; identifiers of the previous build are void.
    void getSettingsMenuDataForPanels();
    // Signed in (e-mail and access token), no sign-in view and no modal alert.
    bool shouldShowFullMenu() const;
    // The entries of one "menuItemList"; counter is shared by the whole build.
    std::vector<std::unique_ptr<SettingMenuItem>> addMenuItems(BrennUtils::XMLParser& parser, ODNode node, int& counter,
                                               const std::string& appletId, const std::string& appletVersion,
                                               const std::string& appletInstanceId);
    // "true" when an enabled top-level entry has exactly this context, else "false".
    std::string isMenuItemWithContextEnabled(const std::string& context);
    // Sends the entry's click to its applet; an unknown tag sends nothing.
    void dispatchMenuItemClick(int tag, bool forceQuit);

    void addMenuItem(SettingMenuItem* item);
    const std::map<std::string, SettingMenuItem*>& getMenuMap() const { return m_menuMap; }
    // Deletes the top-level entries; the map goes with them.
    void destroySettingsMenuVector();

    // The top-level entries in display order, separators included.
    const std::vector<std::unique_ptr<SettingMenuItem>>& getMenuItems() const { return m_menuItems; }

private:
    // Removes the entry and its submenu from the map.
    void forget(SettingMenuItem* item);

    void buildFromPanels();

    // Top-level entries in display order, separators included.
    std::vector<std::unique_ptr<SettingMenuItem>> m_menuItems;
    // Every entry by identifier, at any depth, separators left out; owned through m_menuItems.
    std::map<std::string, SettingMenuItem*> m_menuMap;
};

// The container's own entries of the settings menu.
class ContainerUniversalSettings {
public:
    ContainerUniversalSettings() = delete;
    // The "PanelMenus" document of the container's three groups.
    static std::string getContainerSettingsMenuList(bool full);
};
