// Showing, hiding and switching the container window, and the window facts
// that applets ask for.
#include "window/WindowHandlers.h"

#include "core/ApplicationContext.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIManager.h"

namespace {
constexpr const char* kCategory = "MessageHandler";

// May be null, so each handler checks it before use; most of them still answer "true" without a
// window.
UIContainerMainWindow* mainWindow() { return ApplicationContext::GetInstance()->getMainWindow(); }
} // namespace

std::string handleHideWindow(const MessageObject&) {
    if (UIContainerMainWindow* window = mainWindow()) {
        window->hideMainWindow();
    }
    return "true";
}

// Flips the attach mode between 0 (window) and 1 (menu) and tells the web UI before the window
// itself is switched. From mode 1 the mode becomes 0 and the page is told it is unpinned. Another
// mode is left as it is and the page is not told, but the window is still asked to switch.
std::string handleOpenAsWindow(const MessageObject&) {
    K3Log(kK3Trace, kCategory, "OpenAsWindow");
    ApplicationContext* context = ApplicationContext::GetInstance();
    const int mode = context->attachMode.load();
    if (mode == 1) {
        context->attachMode = 0;
        UIManager::GetInstance()->PinToMenu(false);
    } else if (mode == 0) {
        context->attachMode = 1;
        UIManager::GetInstance()->PinToMenu(true);
    }
    K3Log(kK3Trace, kCategory, "OpenAsWindow Done... Now Switching Window State");
    if (UIContainerMainWindow* window = mainWindow()) {
        window->switchWindowState();
    }
    return "true";
}

// Mode values other than 0 and 1 give an empty reply.
std::string handleGetWindowState(const MessageObject&) {
    K3Log(kK3Trace, kCategory, "GetWindowState");
    const int mode = ApplicationContext::GetInstance()->attachMode.load();
    if (mode == 0) return "Window";
    if (mode == 1) return "Menu";
    return "";
}

// Just mode 1 is small; all other values are reported as normal.
std::string handleGetWindowSizeMode(const MessageObject&) {
    return ApplicationContext::GetInstance()->windowSizeMode.load() == 1 ? "SMALL" : "NORMAL";
}

std::string handleIsWindowVisible(const MessageObject&) {
    return ApplicationContext::GetInstance()->windowVisible.load() ? "true" : "false";
}

std::string handleEnableMainWindowToHide(const MessageObject&) {
    // Kept in the context as well as passed to the window, so the setting is recorded even when
    // there is no window.
    ApplicationContext::GetInstance()->mainWindowHideEnabled = true;
    if (UIContainerMainWindow* window = mainWindow()) {
        window->enableMainWindowToHide();
    }
    return "true";
}

std::string handleDisableMainWindowToHide(const MessageObject&) {
    ApplicationContext::GetInstance()->mainWindowHideEnabled = false;
    if (UIContainerMainWindow* window = mainWindow()) {
        window->disableMainWindowToHide();
    }
    return "true";
}

std::string handleHandleTopNavDrag(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside HandleTopNavDrag");
    // A drag of the top bar matters just while the window is attached to the menu, mode 1;
    // otherwise it is acknowledged and ignored.
    if (ApplicationContext::GetInstance()->attachMode.load() == 1) {
        if (UIContainerMainWindow* window = mainWindow()) {
            window->handleTopNavDrag();
        }
    }
    return "true";
}

std::string handleGetMainWindowPtr(const MessageObject&) {
    K3Log(kK3Trace, kCategory, "GetMainWindowPtr");
    UIContainerMainWindow* window = mainWindow();
    std::string text;
    // A missing window or view is converted as a null pointer here, whereas
    // handleGetMainWindowClientViewPtr answers with an error element.
    StringUtils::PtrToNativeStr(window ? window->getMainWindowViewPtr() : nullptr, text);
    return text;
}

std::string handleGetMainWindowClientViewPtr(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside GetMainWindowClientViewPtr");
    UIContainerMainWindow* window = mainWindow();
    void* view = window ? window->getMainWindowViewPtr() : nullptr;
    if (!view) {
        return "<error/>";
    }
    std::string text;
    StringUtils::PtrToNativeStr(view, text);
    return text;
}

// Stores which container is active as a number: "modal" gives 1, "fsContainer" 2 and other text 0.
// A message that can't be parsed or lacks the element also stores 0, replacing the earlier value,
// and is still answered "true".
std::string handleActiveContainer(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "Inside ActiveContainer");
    BrennUtils::XMLParser parser;
    std::string active;
    if (parser.initWithXMLString(message.xmlData)) {
        parser.stringValueForXQuery("//activeContainer", active);
    }
    int value = 0;
    if (active == "modal") {
        value = 1;
    } else if (active == "fsContainer") {
        value = 2;
    }
    ApplicationContext::GetInstance()->activeContainer = value;
    return "true";
}
