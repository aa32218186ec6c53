// The system status bar (the right-hand side of the menu bar) and its items.
// Each item sits in a small window of its own at the top of the main screen,
// newest item leftmost; its content is either its button or a custom view.
#pragma once

#include "platform/Controls.h"
#include "platform/Object.h"
#include "platform/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace k3platform {

class Menu;
class StatusItem;

class StatusBar {
public:
    static StatusBar& system();
    double thickness() const { return Screen::kMenuBarThickness; }
    std::shared_ptr<StatusItem> statusItemWithLength(double length);
    void removeStatusItem(StatusItem& item);
    // The items in the bar, oldest first.
    std::vector<StatusItem*> items() const;
    // Items placed from this x leftward (the clock and system items sit to its right).
    static constexpr double kRightInset = 200.0;

private:
    friend class StatusItem;
    void layout();
    std::vector<StatusItem*> m_items;
};

class StatusItem : public Object {
public:
    explicit StatusItem(double length);
    ~StatusItem() override;
    std::string className() const override { return "NSStatusItem"; }

    double length() const { touch(); return m_length; }
    void setLength(double l);
    bool isVisible() const { touch(); return m_visible; }
    void setVisible(bool on) { touch(); m_visible = on; }
    bool isInStatusBar() const { touch(); return m_inBar; }

    // The item's own button (image name, title, highlight) used when it has no custom view.
    Button& button() { touch(); return *m_button; }
    const std::string& imageName() const { touch(); return m_button->imageName(); }
    void setImageName(std::string n) { touch(); m_button->setImageName(std::move(n)); }
    const std::string& title() const { touch(); return m_button->title(); }
    void setTitle(std::string t) { touch(); m_button->setTitle(std::move(t)); }
    bool isHighlighted() const { touch(); return m_highlighted; }
    void setHighlighted(bool on) { touch(); m_highlighted = on; }

    // A custom view replaces the button in the item's window.
    const std::shared_ptr<View>& view() const { touch(); return m_view; }
    void setView(std::shared_ptr<View> view);
    const std::shared_ptr<Menu>& menu() const { touch(); return m_menu; }
    void setMenu(std::shared_ptr<Menu> menu) { touch(); m_menu = std::move(menu); }

    // The small window the item's content sits in (on screen while the item is in the bar).
    Window& window() { touch(); return *m_window; }

    // A user click: the custom view's mouseDown, else the menu opens, else the button's action.
    void click();

private:
    friend class StatusBar;
    double m_length;
    bool m_visible = true;
    bool m_inBar = false;
    bool m_highlighted = false;
    std::shared_ptr<Button> m_button;
    std::shared_ptr<View> m_view;
    std::shared_ptr<Menu> m_menu;
    std::unique_ptr<Window> m_window;
};

} // namespace k3platform
