// The window nibs of the container, built in code and registered under their
// names: "k3MainWindow" (the controller's window with the content view, the
// view that hosts the main web view, its view controller and the settings
// menu), "IDXType3View" (a view controller with one view) and
// "IDXType3Window" (a window with a content view).
#pragma once

// Registers each of the three nibs that is not registered yet (a test may
// have put its own in place).
void registerMainWindowNibs();
// Takes the three names out of the registry: the builders are the module's
// code, and the registry outlives an unloaded module.
void unregisterMainWindowNibs();

namespace k3platform {
class Object;
struct NibContents;
}
// The tree of "k3MainWindow" for that owner (tests build variants of it).
k3platform::NibContents buildMainWindowNib(k3platform::Object* owner);
