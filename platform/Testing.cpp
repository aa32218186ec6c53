/*
 * Clears the process-wide state of the window system step by step: what is on screen first, then
 * the screen, the application, the event monitors, the modal hooks and the catalogs. The log is
 * cleared last, so that anything the earlier steps write to it goes too.
 */
#include "platform/Testing.h"

#include "platform/Application.h"
#include "platform/Event.h"
#include "platform/Font.h"
#include "platform/Image.h"
#include "platform/Menu.h"
#include "platform/ModalSession.h"
#include "platform/PlatformLog.h"
#include "platform/Popover.h"
#include "platform/Screen.h"
#include "platform/StatusItem.h"
#include "platform/Window.h"

namespace k3platform {

void resetWindowSystem() {
    for (StatusItem* item : StatusBar::system().items()) StatusBar::system().removeStatusItem(*item);
    for (Popover* p : Popover::shownPopovers()) p->close();
    for (Menu* m : Menu::openMenus()) m->cancelTracking();
    for (Window* w : Window::orderedWindows()) w->orderOut();
    Screen::reset();
    Application::shared().reset();
    EventMonitors::removeAll();
    ModalSessions::setResponder(nullptr);
    ModalSessions::setFailureHandler(nullptr);
    FontCatalog::reset();
    ImageCatalog::reset();
    clearPlatformLog();
}

} // namespace k3platform
