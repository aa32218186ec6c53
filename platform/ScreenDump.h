// Everything on screen as a text tree: the application's state, the screens,
// the status items with their views, shown popovers, visible windows front to
// back with their view trees, open menus and the running modal sessions. Used
// by tests and printed by the host, so a person can see what the user would see.
#pragma once

#include <string>

namespace k3platform {

class Menu;
class View;
class Window;

std::string dumpScreen();
std::string dumpWindow(const Window& window, int indent = 0);
std::string dumpView(const View& view, int indent = 0);
std::string dumpMenu(const Menu& menu, int indent = 0);

} // namespace k3platform
