// What a person at the screen does, injected by tests, scripts and the host's
// interactive mode. Each action returns whether it found something to act on.
#pragma once

#include "platform/Event.h"
#include "platform/Geometry.h"

#include <string>

namespace k3platform {

class Menu;
class Popover;
class StatusItem;
class TableView;
class View;
class Window;

namespace UserActions {

// The innermost running alert: press its button at index (0 = first).
bool pressAlertButton(size_t index);
// The innermost running alert or modal window: press the button with that title.
bool pressButtonTitled(const std::string& title);
// Type into the editable text field at index (tree order) of the innermost alert's accessory
// view or modal window; the text replaces the field's contents.
bool typeIntoField(size_t index, const std::string& text);
// Whether that field (counted as typeIntoField counts) hides what is typed: a password field.
bool fieldIsSecure(size_t index);
// The innermost open panel (modal or sheet): pick that folder, or cancel.
bool pickFolder(const std::string& path);
bool cancelPanel();
// Close the window as by its close button (the delegate may refuse).
bool closeWindow(Window& window);

// Menus: choose the item (the menu must be open) by title or tag.
bool chooseMenuItem(Menu& menu, const std::string& title);
bool chooseMenuItemWithTag(Menu& menu, int tag);

// Click the status item (its view, menu or button).
bool clickStatusItem(StatusItem& item);

// A key-down through the local monitors, then to the key window's first responder.
// Returns false when a monitor swallowed it.
bool pressKey(uint16_t keyCode, uint64_t modifiers, const std::string& characters = {});
// A click at a point of the window (window coordinates): the deepest view there gets mouseDown.
bool clickInWindow(Window& window, Point point);
// A click on a view at a point of its own coordinates.
bool clickView(View& view, Point point);
// A mouse-down in another application: the global monitors see it, and every shown
// transient popover is asked to close.
void mouseDownInOtherApplication(EventType type = EventType::LeftMouseDown);
// Tables: a double click on a row selects it and runs the double action; a click in a
// cell (at a point of the cell's frame, from its bottom left) selects the row, hit-tests
// the prepared cell and lets it track the mouse when it has a trackable area there.
bool doubleClickTableRow(TableView& table, int row);
bool clickTableCell(TableView& table, int column, int row, Point inCell);
// Moves the pointer on screen (what EventMonitors::mouseLocation reports).
void moveMouse(Point onScreen);
// The user drags a shown popover off into its detached window.
bool dragPopoverOff(Popover& popover);
// The user switches to another space: windows not marked as on all spaces leave the active space.
void switchSpace();
// The user brings another application to the front.
void activateOtherApplication();

} // namespace UserActions
} // namespace k3platform
