// The main window's alert operations: the bridge from the neutral interface to
// the native alert and the error-list window. Each modal display is announced
// to the alert queue, which owns the reply routes.
#include "window/UIMacContainerMainWindow.h"

#include "core/ApplicationContext.h"
#include "dialogs/AlertWithListData.h"
#include "dialogs/ErrorListDialogManager.h"
#include "dialogs/K3UnifiedAlertController.h"
#include "dialogs/K3UnifiedErrorListWindowController.h"
#include "platform/Alert.h"
#include "platform/Application.h"

namespace {
// A modal alert with a link runs in an error-list window of its own, so that
// a nested one never takes over the window of the alert outside it.
int runListWindow(AlertWithListData& alert, uint64_t display) {
    auto controller = K3UnifiedErrorListWindowController::newUnifiedErrorListWindowControllerWithData(&alert);
    k3platform::Window* window = controller->window();
    if (!window) return k3platform::kModalResponseAbort;
    controller->setModalDisplay(display);
    const int code = k3platform::Application::shared().runModalForWindow(*window);
    // Ended without closing (hidden by the queue): the window goes with its session.
    window->setDelegate(nullptr);
    if (window->isVisible()) window->close();
    return code;
}
} // namespace

void UIMacContainerMainWindow::showModalAlert(AlertWithListData& alert) {
    ErrorListDialogManager* queue = ApplicationContext::GetInstance()->getErrorListDialogManager();
    const uint64_t display = queue ? queue->beginModalDisplay() : 0;
    const int code = alert.linkText.empty() ? K3UnifiedAlertController::showModelAlert(&alert)
                                            : runListWindow(alert, display);
    if (queue) {
        if (code == k3platform::kAlertFirstButtonReturn) {
            queue->triggerModalAcceptClick(alert.context);
        } else if (code == k3platform::kAlertSecondButtonReturn) {
            queue->triggerModalCancelClick(alert.context);
        }
        queue->endModalDisplay(display);
    }
}

void UIMacContainerMainWindow::hideModalAlert() { K3UnifiedAlertController::hideModalAlert(); }

void UIMacContainerMainWindow::showListAlert(AlertWithListData& alert) {
    K3UnifiedErrorListWindowController* shared =
        K3UnifiedErrorListWindowController::defaultUnifiedErrorListWindowControllerWithData(&alert);
    if (shared->window()) shared->window()->makeKeyAndOrderFront();
}

void UIMacContainerMainWindow::hideListAlert() {
    K3UnifiedErrorListWindowController* shared =
        K3UnifiedErrorListWindowController::currentUnifiedErrorListWindowControllerWithData();
    if (shared && shared->window()) shared->window()->close();
}
