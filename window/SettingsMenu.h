// Fills the settings menu from the model each time it opens, and turns a
// chosen item back into the model's click. The window controller's menu
// delegate (menuNeedsUpdate) and item action (menuItemClickHandler) call these.
#pragma once

#include "platform/Menu.h"

class SettingMenuItem;

// Rebuilds the model, then replaces every item of the menu but its fixed
// first one with the model's entries; clickAction becomes each clickable item's action.
void refreshSettingsMenu(k3platform::Menu& menu, const k3platform::MenuItem::Action& clickAction);
// Adds one entry (a separator, a submenu or a clickable item) to the menu.
void buildSettingsMenu(k3platform::Menu& menu, const SettingMenuItem& entry,
                       const k3platform::MenuItem::Action& clickAction);
// The chosen item's tag, looked up in the model built when the menu opened.
void settingsMenuItemClicked(const k3platform::MenuItem& sender);
