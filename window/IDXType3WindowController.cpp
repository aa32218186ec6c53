/*
 * Holds the window's delegate slot from construction to destruction, and at the end gives it up
 * only if no other delegate has taken it since.
 */
#include "window/IDXType3WindowController.h"

#include "core/ApplicationContext.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIManager.h"

IDXType3WindowController::IDXType3WindowController(std::shared_ptr<k3platform::Window> window)
    : m_window(std::move(window)) {
    if (m_window) m_window->setDelegate(this);
}

IDXType3WindowController::~IDXType3WindowController() {
    if (m_window && m_window->delegate() == this) m_window->setDelegate(nullptr);
}

void IDXType3WindowController::windowWillClose(k3platform::Window&) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    // K3WindowController::showPopover does nothing while this flag is set, so it goes down before
    // the main window is asked to show.
    context->type3WindowShown = false;
    UIManager* ui = UIManager::GetInstance();
    ui->destroyType3SignInView();
    // A fresh embedded view on the page of the last sign-in request.
    ui->createSignInView();
    ui->showSignInView(true);
    if (UIContainerMainWindow* mainWindow = context->getMainWindow()) mainWindow->showMainWindow();
}
