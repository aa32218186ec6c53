// The main window's alert operations: the bridge from the neutral interface to
// the native alert and the error-list window. Each modal display is announced
// to the alert queue, which owns the reply routes.
#include "window/UIMacContainerMainWindow.h"

#include "core/ApplicationContext.h"
#include "dialogs/AlertWithListData.h"
#include "dialogs/ErrorListDialogManager.h"
#include "dialogs/K3UnifiedAlertController.h"
#include "platform/Alert.h"

void UIMacContainerMainWindow::showModalAlert(AlertWithListData& alert) {
    ErrorListDialogManager* queue = ApplicationContext::GetInstance()->getErrorListDialogManager();
    const uint64_t display = queue ? queue->beginModalDisplay() : 0;
    const int code = K3UnifiedAlertController::showModelAlert(&alert);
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

void UIMacContainerMainWindow::showListAlert(AlertWithListData& alert) { (void)alert; }

void UIMacContainerMainWindow::hideListAlert() {}
