/*
 * Keeps menus, their items and the process-wide list of open menus in step. A menu shares
 * ownership of its items, while an item points back to its menu with a plain pointer that is set
 * on insertion and cleared on removal or when the menu is destroyed. A user's choice goes through
 * chooseItem, which checks the item, closes the menu and then runs the action.
 */
#include "platform/Menu.h"

#include <algorithm>

namespace k3platform {
namespace {
std::vector<Menu*>& openList() {
    static auto* v = new std::vector<Menu*>;  // outlives objects destroyed during static destruction
    return *v;
}
} // namespace

MenuItem::MenuItem(std::string title, Action action, std::string keyEquivalent)
    : m_title(std::move(title)), m_key(std::move(keyEquivalent)), m_action(std::move(action)) { touch(); }

std::shared_ptr<MenuItem> MenuItem::separatorItem() {
    auto item = std::make_shared<MenuItem>();
    item->m_separator = true;
    item->m_enabled = false;
    return item;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> m) { touch(); m_submenu = std::move(m); }

void MenuItem::invoke() {
    touch();
    if (m_action) {
        // Runs a copy, because the action may call setAction on this item or release it, which
        // would destroy the function while it runs.
        auto action = m_action;
        action(*this);
    }
}

Menu::Menu(std::string title) : m_title(std::move(title)) { touch(); }

Menu::~Menu() {
    touch();
    // Items may be held elsewhere and outlive the menu; a stale pointer would also stop insertItem
    // from taking them again.
    for (auto& item : m_items) item->m_menu = nullptr;
    auto& v = openList();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

MenuItem* Menu::addItem(std::shared_ptr<MenuItem> item) { touch(); return insertItem(std::move(item), m_items.size()); }

MenuItem* Menu::addItem(const std::string& title, MenuItem::Action action, const std::string& key) {
    touch();
    return addItem(std::make_shared<MenuItem>(title, std::move(action), key));
}

MenuItem* Menu::insertItem(std::shared_ptr<MenuItem> item, size_t index) {
    touch();
    // This also refuses an item that is already in this very menu, so moving one means removing it
    // first.
    if (!item || item->m_menu) return nullptr;  // an item belongs to one menu at a time
    item->m_menu = this;
    // An index past the end appends: 9 in a menu of three items becomes 3.
    index = std::min(index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), item);
    return item.get();
}

void Menu::removeItemAtIndex(size_t index) {
    touch();
    if (index >= m_items.size()) return;
    m_items[index]->m_menu = nullptr;
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
}

void Menu::removeItem(MenuItem* item) {
    touch();
    const int i = indexOfItem(item);
    if (i >= 0) removeItemAtIndex(static_cast<size_t>(i));
}

void Menu::removeAllItems() {
    touch();
    for (auto& item : m_items) item->m_menu = nullptr;
    m_items.clear();
}

MenuItem* Menu::itemAtIndex(size_t index) const { touch(); return index < m_items.size() ? m_items[index].get() : nullptr; }

// The first match wins. Tags start at 0, so a search for 0 finds the first item whose tag was not
// changed, separators included.
MenuItem* Menu::itemWithTag(int tag) const {
    touch();
    for (auto& item : m_items) {
        if (item->tag() == tag) return item.get();
    }
    return nullptr;
}

MenuItem* Menu::itemWithTitle(const std::string& title) const {
    touch();
    for (auto& item : m_items) {
        if (!item->isSeparatorItem() && item->title() == title) return item.get();
    }
    return nullptr;
}

int Menu::indexOfItem(const MenuItem* item) const {
    touch();
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == item) return static_cast<int>(i);
    }
    return -1;
}

void Menu::open() {
    touch();
    // A second open() does nothing, so the menu is listed once and the delegate is not asked
    // again.
    if (m_open) return;
    if (m_delegate) m_delegate->menuNeedsUpdate(*this);
    // Tested again because menuNeedsUpdate may have changed the delegate. During both calls
    // isOpen() is still false.
    if (m_delegate) m_delegate->menuWillOpen(*this);
    m_open = true;
    openList().push_back(this);
}

void Menu::cancelTracking() {
    touch();
    if (!m_open) return;
    // Flag and list change before menuDidClose, so the delegate sees a closed menu and a nested
    // cancelTracking() returns at once.
    m_open = false;
    auto& v = openList();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (m_delegate) m_delegate->menuDidClose(*this);
}

bool Menu::chooseItem(MenuItem* item) {
    touch();
    // indexOfItem compares addresses only, so a pointer that is not in this menu is rejected
    // before it is dereferenced.
    if (!item || indexOfItem(item) < 0 || item->isSeparatorItem() || !item->isEnabled() || item->isHidden()) {
        return false;
    }
    auto keep = m_items[static_cast<size_t>(indexOfItem(item))];  // the action may rebuild the menu
    // The delegate hears menuDidClose before the action runs, and may drop the item there as well.
    // On a menu that is not open this does nothing and the item is still invoked.
    cancelTracking();
    keep->invoke();
    return true;
}

bool Menu::chooseItemWithTitle(const std::string& title) { touch(); return chooseItem(itemWithTitle(title)); }

// Returns a copy, so a caller can close menus while looping over it; the pointers own nothing.
std::vector<Menu*> Menu::openMenus() { return openList(); }

} // namespace k3platform
