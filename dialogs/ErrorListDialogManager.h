// The alert queue: it shows alerts through the main window and sends the
// answer of a pressed button to the applet of the alert's reply route.
#pragma once

#include "dialogs/ActionReceiverClientInfo.h"
#include "dialogs/AlertWithListData.h"

#include <string>
#include <vector>

// Where the answer of an alert goes.
struct AlertReplyRoute {
    std::string onActionMessage;  // reply name, or its prefix before the button identifier
    std::string context;          // default payload of the reply
    ActionReceiverClientInfo client;
};

class ErrorListDialogManager {
public:
    ErrorListDialogManager() = default;
    ErrorListDialogManager(const ErrorListDialogManager&) = delete;
    ErrorListDialogManager& operator=(const ErrorListDialogManager&) = delete;

private:
    AlertReplyRoute m_modalRoute;  // of the alert most recently queued for modal display
    AlertReplyRoute m_floatRoute;  // of the most recent floating alert
    // Copies of the modal alerts not yet answered, newest last.
    std::vector<AlertWithListData> m_pendingModalAlerts;
};
