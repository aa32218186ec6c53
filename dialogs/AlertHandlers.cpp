// Handlers that show the alerts other applets ask for.
#include "core/ApplicationContext.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "dialogs/AlertWithListData.h"
#include "dialogs/DialogHandlers.h"
#include "dialogs/ErrorListDialogManager.h"

std::string handleShowAlertWithList(const MessageObject& message) {
    K3Log(30, "MessageHandler", "Inside: ShowAlertWithList");
    AlertWithListData alert(message.xmlData);
    if (ErrorListDialogManager* queue = ApplicationContext::GetInstance()->getErrorListDialogManager()) {
        // Only the floating kind stays without a modal session; this call may
        // return only after the alert has been answered.
        if (alert.type == AlertWithListData::AlertType::Float) {
            queue->showAlertFloatDialog(alert);
        } else {
            queue->showAlertModalDialog(alert);
        }
    }
    return "true";
}
