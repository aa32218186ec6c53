/*
 * Turns the tree of settings entries into menu items and routes a click back to the entry it came
 * from. The link between the two is a number: an entry's identifier becomes the item's tag, and
 * the tag is what the click handler passes on. Building recurses through submenus, handing the
 * same click action down to the leaves.
 */
#include "window/SettingsMenu.h"

#include "core/ApplicationContext.h"
#include "utils/StringUtils.h"
#include "window/UniversalSettingsMenuHandler.h"

#include <memory>

void refreshSettingsMenu(k3platform::Menu& menu, const k3platform::MenuItem::Action& clickAction) {
    UniversalSettingsMenuHandler* handler = ApplicationContext::GetInstance()->getUniversalSettingsMenuHandler();
    // Removal runs from the end so that the remaining indexes do not shift: with four items it
    // removes 3, 2 and 1. An empty menu is left as it is.
    for (size_t index = menu.numberOfItems(); index > 1; --index) {
        menu.removeItemAtIndex(index - 1);
    }
    if (!handler) {
        return;
    }
    for (const auto& entry : handler->getMenuItems()) {
        buildSettingsMenu(menu, *entry, clickAction);
    }
}

void buildSettingsMenu(k3platform::Menu& menu, const SettingMenuItem& entry,
                       const k3platform::MenuItem::Action& clickAction) {
    // Automatic enabling would override the enabled state taken from the entry below.
    menu.setAutoenablesItems(false);
    if (entry.isSeparator()) {
        menu.addItem(k3platform::MenuItem::separatorItem());
        return;
    }
    if (!entry.children.empty()) {
        // The title is the entry's text as given: a menu title is never markup.
        auto item = std::make_shared<k3platform::MenuItem>(entry.displayName, k3platform::MenuItem::Action{}, "");
        auto submenu = std::make_shared<k3platform::Menu>(entry.displayName);
        for (const auto& child : entry.children) {
            buildSettingsMenu(*submenu, *child, clickAction);
        }
        item->setSubmenu(submenu);
        // An entry with children gets no action, tag or enabled state of its own.
        menu.addItem(item);
        return;
    }
    auto item = std::make_shared<k3platform::MenuItem>(entry.displayName, clickAction, "");
    item->setTag(StringUtils::NativeStringToInt(entry.identifier));
    item->setEnabled(entry.enabled);
    menu.addItem(item);
}

void settingsMenuItemClicked(const k3platform::MenuItem& sender) {
    UniversalSettingsMenuHandler* handler =
        ApplicationContext::GetInstance()->getUniversalSettingsMenuHandlerWithoutMenuRefresh();
    if (handler) {
        handler->dispatchMenuItemClick(sender.tag(), false);
    }
}
