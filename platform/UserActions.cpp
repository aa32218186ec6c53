/*
 * Plays the user's part: each function finds its target, checks that it can be acted on, and calls
 * the target's handler directly or with a mouse or key event made for it. Alert, button and field
 * actions search the current modal session, panel actions take the last panel showing, and the
 * other targeted actions are handed theirs. Every action except the query fieldIsSecure holds a
 * ModuleEntry while it runs.
 */
#include "platform/UserActions.h"

#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Menu.h"
#include "platform/ModuleEntry.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/OpenPanel.h"
#include "platform/Popover.h"
#include "platform/StatusItem.h"
#include "platform/TableView.h"
#include "platform/Window.h"

#include <vector>

namespace k3platform::UserActions {
namespace {
// Walks the tree depth first, a parent before its children, and appends the matches in that order.
// A hidden view cuts off its whole subtree, and a null root adds nothing, so callers needn't check
// for a missing session.
template <class T, class Pred>
void collect(View* root, std::vector<T*>& out, Pred pred) {
    if (!root || root->isHidden()) return;
    if (auto* t = dynamic_cast<T*>(root); t && pred(*t)) out.push_back(t);
    for (const auto& v : root->subviews()) collect(v.get(), out, pred);
}

// The view tree the innermost modal session shows: an alert's panel or the modal window.
View* innermostModalRoot() {
    ModalSession* s = ModalSessions::current();
    // A session can have no window, or one that is gone, so the pointer is tested with isLive
    // before it is followed.
    if (!s || !s->window || !isLive(s->window)) return nullptr;
    return s->window->contentView().get();
}

Alert* innermostAlert() {
    ModalSession* s = ModalSessions::current();
    // The kind is tested before the subject is looked up as an Alert; while a modal window is
    // innermost there is no alert to press, even if one runs further out.
    if (!s || s->kind != ModalKind::Alert) return nullptr;
    return liveObjectAs<Alert>(static_cast<const void*>(s->subject));
}

// The editable text field at index, in tree order, of the innermost modal session's view tree.
TextField* editableField(size_t index) {
    std::vector<TextField*> fields;
    // Only visible, editable fields are counted: in a tree with a fixed label, a name field and a
    // password field, index 1 is the password field.
    collect<TextField>(innermostModalRoot(), fields, [](TextField& f) { return f.isEditable(); });
    return index < fields.size() ? fields[index] : nullptr;
}

OpenPanel* innermostPanel() {
    const auto panels = OpenPanel::showing();
    return panels.empty() ? nullptr : panels.back();
}
} // namespace

// Each action is an event the window system hands to the module's code.

bool pressAlertButton(size_t index) {
    ModuleEntry entry;
    Alert* a = innermostAlert();
    return a && a->pressButton(index);
}

bool pressButtonTitled(const std::string& title) {
    ModuleEntry entry;
    std::vector<Button*> buttons;
    collect<Button>(innermostModalRoot(), buttons, [&](Button& b) { return b.title() == title; });
    // When several buttons share the title, the first in tree order is clicked.
    return !buttons.empty() && buttons.front()->performClick();
}

bool typeIntoField(size_t index, const std::string& text) {
    ModuleEntry entry;
    TextField* field = editableField(index);
    if (!field) return false;
    field->setStringValue(text);
    return true;
}

bool fieldIsSecure(size_t index) {
    TextField* field = editableField(index);
    return field && field->isSecure();
}

bool pickFolder(const std::string& path) {
    ModuleEntry entry;
    OpenPanel* p = innermostPanel();
    if (!p) return false;
    p->userPicked(path);
    return true;
}

bool cancelPanel() {
    ModuleEntry entry;
    OpenPanel* p = innermostPanel();
    if (!p) return false;
    p->userCancelled();
    return true;
}

bool closeWindow(Window& window) {
    ModuleEntry entry;
    if (!window.isVisible()) return false;
    // The result says that the window was asked to close, not that it did, since its delegate may
    // refuse.
    window.performClose();
    return true;
}

bool chooseMenuItem(Menu& menu, const std::string& title) {
    ModuleEntry entry;
    // A menu that isn't open is refused before its items are searched.
    return menu.isOpen() && menu.chooseItemWithTitle(title);
}

bool chooseMenuItemWithTag(Menu& menu, int tag) {
    ModuleEntry entry;
    return menu.isOpen() && menu.chooseItem(menu.itemWithTag(tag));
}

bool clickStatusItem(StatusItem& item) {
    ModuleEntry entry;
    if (!item.isInStatusBar() || !item.isVisible()) return false;
    item.click();
    return true;
}

bool pressKey(uint16_t keyCode, uint64_t modifiers, const std::string& characters) {
    ModuleEntry entry;
    Event e = Event::keyDown(keyCode, modifiers, characters);
    // Without a key window the event keeps the window number it was created with.
    if (Window* key = Window::keyWindow()) e.windowNumber = key->windowNumber();
    // Set before the monitors run, so the key-down is already the current event for them; the
    // click functions below set it only afterwards.
    EventMonitors::ScopedCurrentEvent current(e);
    return EventMonitors::dispatchLocal(e).has_value();
}

bool clickInWindow(Window& window, Point point) {
    ModuleEntry entry;
    if (!window.isVisible() || !window.contentView()) return false;
    // The target is chosen before the monitors run. A monitor that passes on a changed event
    // alters what this view receives, but not which view receives it.
    View* hit = window.contentView()->hitTest(point);
    if (!hit) return false;
    Event e = Event::mouse(EventType::LeftMouseDown, point, window.windowNumber());
    const auto passed = EventMonitors::dispatchLocal(e);
    // An empty result means that a monitor swallowed the click, so the view gets no mouseDown and
    // the caller sees false.
    if (!passed) return false;
    EventMonitors::ScopedCurrentEvent current(*passed);
    hit->mouseDown(*passed);
    return true;
}

bool clickView(View& view, Point point) {
    ModuleEntry entry;
    Window* w = view.window();
    // Events carry window coordinates, so the view's point is converted as the origin of an empty
    // rectangle. There is no hit test here: the given view gets the click even if another lies
    // over it, and a view without a window uses window number 0.
    const Rect inWindow = view.convertRectToWindow(Rect{point, {}});
    Event e = Event::mouse(EventType::LeftMouseDown, inWindow.origin, w ? w->windowNumber() : 0);
    const auto passed = EventMonitors::dispatchLocal(e);
    if (!passed) return false;
    EventMonitors::ScopedCurrentEvent current(*passed);
    view.mouseDown(*passed);
    return true;
}

void mouseDownInOtherApplication(EventType type) {
    ModuleEntry entry;
    EventMonitors::dispatchGlobal(Event::mouse(type, {}, 0));
    for (Popover* p : Popover::shownPopovers()) {
        // Closing one popover can run code that destroys another in the list, so isLive must come
        // before the call to behavior().
        if (isLive(p) && p->behavior() == PopoverBehavior::Transient) p->performClose();
    }
}

bool doubleClickTableRow(TableView& table, int row) {
    ModuleEntry entry;
    if (row < 0 || row >= table.numberOfRows()) return false;
    table.selectRow(row);
    // The selection and the clicked row are set before the double action runs, so that the action
    // can read them.
    table.setClickedRow(row);
    const Rect r = table.rectOfRow(row);
    // The event is placed at the middle of the row, so a row from y 20 to 40 is clicked at 30,
    // then converted to window coordinates. It becomes the current event without passing through
    // the monitors.
    Event e = Event::mouse(EventType::LeftMouseDown, table.convertRectToWindow(Rect{{r.midX(), r.midY()}, {}}).origin,
                           table.window() ? table.window()->windowNumber() : 0, 2);
    EventMonitors::ScopedCurrentEvent current(e);
    table.performDoubleAction();
    return true;
}

bool clickTableCell(TableView& table, int column, int row, Point inCell) {
    ModuleEntry entry;
    const Rect frame = table.frameOfCell(column, row);
    TextFieldCell* cell = table.preparedCellAtColumn(column, row);
    // Checked before anything changes: without a cell or a visible frame, the selection and
    // clicked row stay as they were.
    if (!cell || frame.isEmpty()) return false;
    table.selectRow(row);
    table.setClickedRow(row);
    cell->setHighlighted(true);
    // inCell counts from the frame's minimum corner: (5, 3) in a cell at (100, 40) is (105, 43) in
    // the table.
    const Point inTable{frame.minX() + inCell.x, frame.minY() + inCell.y};
    Event e = Event::mouse(EventType::LeftMouseDown, table.convertRectToWindow(Rect{inTable, {}}).origin,
                           table.window() ? table.window()->windowNumber() : 0);
    EventMonitors::ScopedCurrentEvent current(e);
    // The hit test returns bit flags, so the trackable one is masked out rather than compared. A
    // click elsewhere in the cell still selects the row and returns true.
    if (cell->hitTestForEvent(e, frame, &table) & kCellHitTrackableArea) cell->trackMouse(e, frame, &table, true);
    return true;
}

void moveMouse(Point onScreen) {
    ModuleEntry entry;
    EventMonitors::setMouseLocation(onScreen);
}

bool dragPopoverOff(Popover& popover) {
    ModuleEntry entry;
    return popover.detach();
}

void switchSpace() {
    ModuleEntry entry;
    for (Window* w : Window::allWindows()) {
        // Status bar windows, known by their class name, stay on the active space.
        if (w->className() != "NSStatusBarWindow") w->setOnActiveSpace(false);
    }
    // Posted after the loop, so observers find the windows already updated.
    NotificationCenter::workspaceCenter().post(kWorkspaceActiveSpaceDidChange);
}

void activateOtherApplication() {
    ModuleEntry entry;
    Application::shared().deactivate();
}

} // namespace k3platform::UserActions
