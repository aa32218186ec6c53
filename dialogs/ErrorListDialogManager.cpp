/*
 * Shows alerts through the main window and routes each press back to the applet that asked for the
 * alert. A modal alert is stored as an entry with a token, and the window's begin call ties that
 * token to a display and its modal session. A click is then traced from display to entry to
 * receiver. Since modal displays can nest, answers are built from the entry and not from the last
 * route. Floating alerts have no entry and use only the latest floating route.
 */
#include "dialogs/ErrorListDialogManager.h"

#include "core/ApplicationContext.h"
#include "core/ContainerBL.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "platform/ModalSession.h"
#include "utils/LogText.h"
#include "window/UIContainerMainWindow.h"

#include <algorithm>

namespace {
const char* kCategory = "ErrorListDialogManager";

// Sends without waiting for a reply, and drops the message when there is no gateway. The
// mainThread flag is only handed on in the record.
void sendToReceiver(const ActionReceiverClientInfo& client, const std::string& message, const std::string& data,
                    bool mainThread) {
    MessageObject record;
    record.targetID = client.id;
    record.targetVersion = client.version;
    record.targetInstanceID = client.instanceId;
    record.message = message;
    record.xmlData = data;
    record.isAsync = true;
    record.mainThread = mainThread;
    if (ExternalGateway* gateway = ApplicationContext::GetInstance()->getExternalGateway()) {
        gateway->sendMessageToApplet(record);
    }
}
} // namespace

void ErrorListDialogManager::showAlertModalDialog(AlertWithListData& alert) {
    // The values follow the field order of AlertReplyRoute. The first two are both strings, so
    // swapping them would still compile.
    m_modalRoute = {alert.onActionMessage, alert.context, alert.client};
    // Incremented before use, so the first token is 1 and 0 stays free to mean "no alert".
    const uint64_t token = ++m_nextToken;
    m_pendingModalAlerts.push_back({token, alert});
    // Must be set before the window is called, because beginModalDisplay picks it up from inside
    // showModalAlert.
    m_queuing = token;
    if (UIContainerMainWindow* window = ApplicationContext::GetInstance()->getMainWindow()) {
        window->showModalAlert(alert);
    }
    // Needed when no display began, for instance without a main window: a token left here would be
    // claimed by the next unrelated display.
    m_queuing = 0;
    // Its display has ended: an alert that was not answered is not answered later.
    removeEntry(token);
}

void ErrorListDialogManager::showAlertFloatDialog(AlertWithListData& alert) {
    m_floatRoute = {alert.onActionMessage, alert.context, alert.client};
    if (UIContainerMainWindow* window = ApplicationContext::GetInstance()->getMainWindow()) {
        window->showListAlert(alert);
    }
}

void ErrorListDialogManager::hideModalAlert() {
    const k3platform::ModalSession* session = k3platform::ModalSessions::current();
    // Both tests are needed. If a queued alert runs in session 4 and a prompt then opens session
    // 5, the current session is 5, no display of the queue matches, and the prompt stays up.
    const bool ours = session && std::any_of(m_displays.begin(), m_displays.end(), [session](const Display& d) {
                          return d.entry != 0 && d.session == session->id;
                      });
    if (!ours) {
        K3Log(30, kCategory, "hideModalAlert: no alert of the queue is up, nothing hidden");
        return;
    }
    if (UIContainerMainWindow* window = ApplicationContext::GetInstance()->getMainWindow()) window->hideModalAlert();
}

void ErrorListDialogManager::triggerModalClick(const std::string& buttonId, const char* data) {
    (void)data;
    if (m_displays.empty()) {
        K3Log(40, kCategory, "%s click outside any modal alert: no answer sent", logSafe(buttonId));
        return;
    }
    // The last display is the innermost one, the one the user can click. "Link" does not consume
    // the entry, so the alert can still be answered by a button afterwards.
    answer(m_displays.back().id, buttonId, buttonId != "Link");
}

void ErrorListDialogManager::triggerModalAcceptClick(const std::string& data) { triggerModalClick("", data.c_str()); }

void ErrorListDialogManager::triggerModalCancelClick(const std::string& data) {
    triggerModalClick("Cancel", data.c_str());
}

void ErrorListDialogManager::triggerFloatClick(const std::string& message, const std::string& data) {
    sendToReceiver(m_floatRoute.client, message, data, false);
}

uint64_t ErrorListDialogManager::beginModalDisplay() {
    Display display;
    display.id = ++m_nextDisplay;
    // Zero when the window shows an alert of its own; such a display is still listed, so clicks in
    // it are not taken for those of a queued alert beneath.
    display.entry = m_queuing;
    // The display's own session is the next one to start.
    display.session = k3platform::ModalSessions::nextSessionId();
    // Cleared at once so that a display nested inside this one does not claim the same alert.
    m_queuing = 0;
    m_displays.push_back(display);
    return display.id;
}

void ErrorListDialogManager::endModalDisplay(uint64_t display) {
    // Removes by id, so an id that is no longer listed has no effect.
    std::erase_if(m_displays, [display](const Display& d) { return d.id == display; });
}

void ErrorListDialogManager::triggerDisplayLinkClick(uint64_t display) { answer(display, "Link", false); }

void ErrorListDialogManager::triggerDisplayClick(uint64_t display, const std::string& message,
                                                 const std::string& data) {
    // Null in three cases: the display is unknown, its alert is not or no longer queued, or the
    // alert names no receiver.
    PendingAlert* entry = routedEntry(display);
    if (!entry) {
        K3Log(40, kCategory, "click on %s in an alert without a reply route: nothing sent", logSafe(message));
        return;
    }
    // The message goes out exactly as given, without the alert's reply name. The entry stays
    // queued and no "showNextScrim" follows.
    sendToReceiver(entry->alert.client, message, data, false);
}

bool ErrorListDialogManager::stopModalAlert(const std::string& onActionMessage, int code) {
    // Searches from the innermost display outwards, so of two alerts with the same reply name the
    // newer one is stopped. Displays without an entry, or whose alert has been answered already,
    // are passed over.
    for (auto it = m_displays.rbegin(); it != m_displays.rend(); ++it) {
        const PendingAlert* entry = findEntry(it->entry);
        if (entry && entry->alert.onActionMessage == onActionMessage) {
            // Only ends the session and sends nothing here; the result tells whether the session
            // could be stopped.
            return k3platform::ModalSessions::stopSession(it->session, code);
        }
    }
    return false;
}

const ErrorListDialogManager::Display* ErrorListDialogManager::findDisplay(uint64_t id) const {
    for (const Display& d : m_displays) {
        // Points into m_displays, so it must not be kept across a begin or end of a display.
        if (d.id == id) return &d;
    }
    return nullptr;
}

ErrorListDialogManager::PendingAlert* ErrorListDialogManager::findEntry(uint64_t token) {
    // Token 0 marks a display without a queued alert and must never match an entry.
    if (token == 0) return nullptr;
    for (PendingAlert& p : m_pendingModalAlerts) {
        if (p.token == token) return &p;
    }
    return nullptr;
}

ErrorListDialogManager::PendingAlert* ErrorListDialogManager::routedEntry(uint64_t display) {
    const Display* d = findDisplay(display);
    PendingAlert* entry = d ? findEntry(d->entry) : nullptr;
    return entry && !entry->alert.client.id.empty() ? entry : nullptr;
}

void ErrorListDialogManager::removeEntry(uint64_t token) {
    std::erase_if(m_pendingModalAlerts, [token](const PendingAlert& p) { return p.token == token; });
}

// Sends the reply and, for a button, takes the alert out of the queue first. A second press in the
// same display then finds no entry and sends nothing, so a button answers once.
void ErrorListDialogManager::answer(uint64_t display, const std::string& buttonId, bool consume) {
    const Display* d = findDisplay(display);
    PendingAlert* entry = d ? findEntry(d->entry) : nullptr;
    // Used for the log only; the reply is built from the unchanged buttonId.
    const std::string button = buttonId.empty() ? std::string("accept") : logSafe(buttonId);
    if (!entry) {
        K3Log(40, kCategory, "%s answer of an alert the queue did not open: nothing sent", button);
        return;
    }
    // Copied because removeEntry destroys the entry that the pointer refers to, while the fields
    // are still needed below.
    const AlertWithListData alert = entry->alert;
    if (consume) {
        removeEntry(entry->token);
        m_modalRoute.onActionMessage.clear();
    }
    if (alert.client.id.empty()) {
        K3Log(40, kCategory, "%s answer of an alert without a reply route: no answer sent", button);
    } else {
        // With the reply name "Retry", the first button sends "Retry", the second "RetryCancel"
        // and the link "RetryLink", each with the alert's own context as payload.
        sendToReceiver(alert.client, alert.onActionMessage + buttonId, alert.context,
                       alert.sendViaMainThread);
    }
    // The business-logic applet's queue waits for this after every press of a queued alert.
    ApplicationContext::GetInstance()->getContainerBL().sendMessageToBL("showNextScrim", "", false);
}
