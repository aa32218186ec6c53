/*
 * Keeps the row of status items and places their windows along the top of the main screen. The bar
 * stores plain pointers while callers own the items, so an item's destructor must take it out of
 * the list. Adding an item, removing one or changing the length of one in the bar lays out the
 * whole row again.
 */
#include "platform/StatusItem.h"

#include "platform/Menu.h"

#include <algorithm>

namespace k3platform {

StatusBar& StatusBar::system() {
    static auto* bar = new StatusBar;  // outlives items destroyed during static destruction
    return *bar;
}

std::shared_ptr<StatusItem> StatusBar::statusItemWithLength(double length) {
    auto item = std::make_shared<StatusItem>(length);
    item->m_inBar = true;
    m_items.push_back(item.get());
    item->m_window->orderFront();
    layout();
    return item;
}

void StatusBar::removeStatusItem(StatusItem& item) {
    auto it = std::find(m_items.begin(), m_items.end(), &item);
    // An item removed by hand comes here again from its destructor, and the second call does
    // nothing.
    if (it == m_items.end()) return;
    m_items.erase(it);
    item.m_inBar = false;
    item.m_window->orderOut();
    layout();
}

std::vector<StatusItem*> StatusBar::items() const { return m_items; }

void StatusBar::layout() {
    const auto screen = Screen::mainScreen();
    const Rect s = screen ? screen->frame : Rect{};
    double x = s.maxX() - kRightInset;
    for (StatusItem* item : m_items) {
        // On a screen from 0 to 1440 the row starts at 1440 - 200 = 1240; items of length 30 and
        // 50, in that order, get x = 1210 and 1160.
        x -= item->m_length;
        item->m_window->setFrame(makeRect(x, s.maxY() - thickness(), item->m_length, thickness()), false);
    }
}

StatusItem::StatusItem(double length)
    : m_length(length),
      m_button(std::make_shared<Button>(makeRect(0, 0, length, Screen::kMenuBarThickness), "", "NSStatusBarButton")),
      m_window(std::make_unique<Window>(makeRect(0, 0, length, Screen::kMenuBarThickness), kWindowStyleBorderless,
                                        "NSStatusBarWindow")) {
    touch();
    m_window->setLevel(kStatusWindowLevel);
    m_window->contentView()->addSubview(m_button);
}

StatusItem::~StatusItem() { touch(); StatusBar::system().removeStatusItem(*this); }

void StatusItem::setLength(double l) {
    touch();
    m_length = l;
    if (m_inBar) StatusBar::system().layout();
}

void StatusItem::setView(std::shared_ptr<View> view) {
    touch();
    if (m_view) m_view->removeFromSuperview();
    m_view = std::move(view);
    // The button is hidden rather than taken out, so setting a null view brings it back.
    m_button->setHidden(static_cast<bool>(m_view));
    if (m_view) m_window->contentView()->addSubview(m_view);
}

void StatusItem::click() {
    touch();
    if (!m_inBar || !m_visible) return;
    if (m_view) {
        // The event carries the middle of the view's frame and goes straight to that view, without
        // a search for a subview under the point.
        const Rect f = m_view->frame();
        m_view->mouseDown(Event::mouse(EventType::LeftMouseDown, {f.midX(), f.midY()}, m_window->windowNumber()));
        return;
    }
    if (m_menu) {
        m_menu->open();
        return;
    }
    m_button->performClick();
}

} // namespace k3platform
