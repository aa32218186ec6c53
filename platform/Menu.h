// Menus and their items. A menu opens (its delegate is asked to update it
// first) and stays open until an item is chosen or tracking is cancelled;
// choosing an enabled item closes the menu and runs the item's action.
#pragma once

#include "platform/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace k3platform {

class Menu;

class MenuItem : public Object {
public:
    using Action = std::function<void(MenuItem&)>;
    explicit MenuItem(std::string title = {}, Action action = {}, std::string keyEquivalent = {});
    static std::shared_ptr<MenuItem> separatorItem();
    std::string className() const override { return "NSMenuItem"; }

    const std::string& title() const { touch(); return m_title; }
    void setTitle(std::string t) { touch(); m_title = std::move(t); }
    int tag() const { touch(); return m_tag; }
    void setTag(int t) { touch(); m_tag = t; }
    bool isEnabled() const { touch(); return m_enabled; }
    void setEnabled(bool on) { touch(); m_enabled = on; }
    bool isHidden() const { touch(); return m_hidden; }
    void setHidden(bool on) { touch(); m_hidden = on; }
    int state() const { return m_state; }  // 0 off, 1 on, -1 mixed
    void setState(int s) { touch(); m_state = s; }
    bool isSeparatorItem() const { touch(); return m_separator; }
    const std::string& keyEquivalent() const { touch(); return m_key; }
    void setKeyEquivalent(std::string k) { touch(); m_key = std::move(k); }
    const std::string& representedObject() const { touch(); return m_represented; }
    void setRepresentedObject(std::string r) { touch(); m_represented = std::move(r); }
    void setAction(Action a) { touch(); m_action = std::move(a); }
    bool hasAction() const { touch(); return static_cast<bool>(m_action); }
    const std::shared_ptr<Menu>& submenu() const { touch(); return m_submenu; }
    void setSubmenu(std::shared_ptr<Menu> m);
    Menu* menu() const { touch(); return m_menu; }

    // Runs the action (no checks; Menu::chooseItem checks).
    void invoke();

private:
    friend class Menu;
    std::string m_title;
    int m_tag = 0;
    bool m_enabled = true;
    bool m_hidden = false;
    int m_state = 0;
    bool m_separator = false;
    std::string m_key;
    std::string m_represented;
    Action m_action;
    std::shared_ptr<Menu> m_submenu;
    Menu* m_menu = nullptr;
};

class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual void menuNeedsUpdate(Menu&) {}
    virtual void menuWillOpen(Menu&) {}
    virtual void menuDidClose(Menu&) {}
};

class Menu : public Object {
public:
    explicit Menu(std::string title = {});
    ~Menu() override;
    std::string className() const override { return "NSMenu"; }

    const std::string& title() const { touch(); return m_title; }
    void setTitle(std::string t) { touch(); m_title = std::move(t); }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { touch(); return m_items; }
    size_t numberOfItems() const { touch(); return m_items.size(); }
    MenuItem* addItem(std::shared_ptr<MenuItem> item);
    MenuItem* addItem(const std::string& title, MenuItem::Action action = {}, const std::string& key = {});
    MenuItem* insertItem(std::shared_ptr<MenuItem> item, size_t index);
    void removeItemAtIndex(size_t index);
    void removeItem(MenuItem* item);
    void removeAllItems();
    MenuItem* itemAtIndex(size_t index) const;
    MenuItem* itemWithTag(int tag) const;
    MenuItem* itemWithTitle(const std::string& title) const;
    // -1 when the item is not in this menu.
    int indexOfItem(const MenuItem* item) const;

    MenuDelegate* delegate() const { touch(); return m_delegate; }
    void setDelegate(MenuDelegate* d) { touch(); m_delegate = d; }
    // Whether the menu decides its items' enabling itself (on by default);
    // off, each item's own enabled flag holds.
    bool autoenablesItems() const { touch(); return m_autoenablesItems; }
    void setAutoenablesItems(bool on) { touch(); m_autoenablesItems = on; }

    // Opening asks the delegate to update the menu first.
    void open();
    bool isOpen() const { touch(); return m_open; }
    void cancelTracking();
    void cancelTrackingWithoutAnimation() { touch(); cancelTracking(); }
    // A user choice: closes the menu and runs the item's action when the item is enabled,
    // visible, no separator and in this menu; returns whether the action ran.
    bool chooseItem(MenuItem* item);
    bool chooseItemWithTitle(const std::string& title);

    // Every menu that is open now, in the order they opened.
    static std::vector<Menu*> openMenus();

private:
    std::string m_title;
    std::vector<std::shared_ptr<MenuItem>> m_items;
    MenuDelegate* m_delegate = nullptr;
    bool m_open = false;
    bool m_autoenablesItems = true;
};

} // namespace k3platform
