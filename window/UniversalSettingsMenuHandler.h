// The settings menu's model: the entries that the panels contribute.
#pragma once

#include "window/SettingMenuItem.h"

#include <map>
#include <string>
#include <vector>

class UniversalSettingsMenuHandler {
public:
    UniversalSettingsMenuHandler() = default;
    ~UniversalSettingsMenuHandler() {
        for (SettingMenuItem* item : m_menuItems) {
            delete item;
        }
    }
    UniversalSettingsMenuHandler(const UniversalSettingsMenuHandler&) = delete;
    UniversalSettingsMenuHandler& operator=(const UniversalSettingsMenuHandler&) = delete;

private:
    // Top-level entries in display order, separators included; owned.
    std::vector<SettingMenuItem*> m_menuItems;
    // Every entry by identifier, at any depth, separators left out; owned through m_menuItems.
    std::map<std::string, SettingMenuItem*> m_menuMap;
};
