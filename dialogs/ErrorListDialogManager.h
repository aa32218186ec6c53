// The alert queue: it shows alerts through the main window and sends the
// answer of a pressed button to the applet of the alert's reply route.
//
// Every modal display (queued or not) is bracketed by the main window with
// beginModalDisplay/endModalDisplay, so an answer always goes to the alert
// whose display produced it: a display that the queue did not open has no
// route and sends nothing, an alert queued without a receiver sends no answer
// but still the "showNextScrim" that follows every press of a queued alert,
// and a queued alert leaves the queue when its display ends, whatever ended it.
#pragma once

#include "dialogs/ActionReceiverClientInfo.h"
#include "dialogs/AlertWithListData.h"

#include <cstdint>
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

    // Queues the alert and shows it modally; returns when its modal session has ended.
    void showAlertModalDialog(AlertWithListData& alert);
    // Shows the alert in the floating error-list window; returns at once.
    void showAlertFloatDialog(AlertWithListData& alert);
    // Ends the innermost modal session without an answer, when it is one that
    // the queue opened; any other session (a prompt, a folder chooser) goes on.
    void hideModalAlert();

    // Answers the alert of the innermost modal display: "" first button,
    // "Cancel" second button, "Link" the link of a modal list window (which
    // leaves the alert up). The data is not used: the alert's own context is sent.
    void triggerModalClick(const std::string& buttonId, const char* data);
    void triggerModalAcceptClick(const std::string& data);
    void triggerModalCancelClick(const std::string& data);
    // A click in the floating window, to the receiver of the latest floating alert.
    void triggerFloatClick(const std::string& message, const std::string& data);

    // The main window's brackets around one modal display. begin returns the
    // display's id; the display belongs to the alert being queued at that
    // moment, or to none when the main window shows an alert of its own.
    uint64_t beginModalDisplay();
    void endModalDisplay(uint64_t display);
    // The link of a modal list window: "<onActionMessage>Link" to its alert's
    // receiver, every time it is clicked; the alert stays queued.
    void triggerDisplayLinkClick(uint64_t display);
    // Any other click in a modal list window (a row, the link of an alert that
    // is not of the modal kind): that message and data to its alert's receiver.
    void triggerDisplayClick(uint64_t display, const std::string& message, const std::string& data);
    // Ends the modal session of the newest shown queued alert with that reply
    // name, with the code (1000 accept, 1001 cancel), so that it is answered
    // once, as by the user; false when no such alert is up.
    bool stopModalAlert(const std::string& onActionMessage, int code);

    size_t pendingModalAlertCount() const { return m_pendingModalAlerts.size(); }
    const AlertReplyRoute& modalRoute() const { return m_modalRoute; }
    const AlertReplyRoute& floatRoute() const { return m_floatRoute; }

private:
    struct PendingAlert {
        uint64_t token = 0;
        AlertWithListData alert;
    };
    struct Display {
        uint64_t id = 0;
        uint64_t entry = 0;    // token of the queued alert, 0 for none
        uint64_t session = 0;  // the modal session that shows it
    };
    const Display* findDisplay(uint64_t id) const;
    PendingAlert* findEntry(uint64_t token);
    // The queued alert of that display when it has a receiver, else null.
    PendingAlert* routedEntry(uint64_t display);
    void removeEntry(uint64_t token);
    // The answer of a button or link of that display.
    void answer(uint64_t display, const std::string& buttonId, bool consume);

    AlertReplyRoute m_modalRoute;  // of the alert most recently queued for modal display
    AlertReplyRoute m_floatRoute;  // of the most recent floating alert
    // Copies of the modal alerts not yet answered, newest last.
    std::vector<PendingAlert> m_pendingModalAlerts;
    std::vector<Display> m_displays;  // running modal displays, innermost last
    uint64_t m_nextToken = 0;
    uint64_t m_nextDisplay = 0;
    uint64_t m_queuing = 0;  // token of the alert whose display is about to begin
};
