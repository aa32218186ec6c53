// Handlers that show the container window.
#include "core/ApplicationContext.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIManager.h"
#include "window/WindowHandlers.h"

// The result is "true" whether or not a window was shown: until m_isDOMReady is set the request is
// dropped, not queued, and a null main window is passed over without a log line.
std::string handleShowContainerWindow(const MessageObject&) {
    K3Log(kK3Trace, "MessageHandler", "ShowContainerWindow");
    if (UIManager::GetInstance()->m_isDOMReady) {
        if (UIContainerMainWindow* window = ApplicationContext::GetInstance()->getMainWindow()) window->showMainWindow();
    } else {
        K3Log(kK3Warning, "MessageHandler", "ShowContainerWindow - DOM is not Ready, so ignoring the message");
    }
    return "true";
}
