// Handlers that show the alerts other applets ask for, and pass on the clicks
// in the web UI's error dialog.
#include "core/ApplicationContext.h"
#include "core/DisplayData.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "dialogs/AlertData.h"
#include "dialogs/AlertWithListData.h"
#include "dialogs/DialogHandlers.h"
#include "dialogs/ErrorListDialogManager.h"
#include "dialogs/RecordXml.h"
#include "preferences/UserProfileData.h"
#include "window/UIManager.h"

// The reply tells the sender only whether the payload could be read: "false" means nothing was
// sent to the web UI, "true" that the alert was passed on, not that the user has seen or answered
// it.
std::string handleShowAlert(const MessageObject& message) {
    K3Log(kK3Info, "MessageHandler", "Inside: ShowAlert");
    // The record as it writes itself: what it does not read never reaches the web UI.
    const AlertData alert(message.xmlData);
    // Checked before sending because construction never fails: an unreadable payload would
    // otherwise go out as an alert made of default values.
    if (!alert.readable) {
        RecordXml::logUnusablePayload("ShowAlert", "AlertData");
        return "false";
    }
    UIManager::GetInstance()->sendMessageToUI("ShowAlert", alert.toXmlString(), true);
    return "true";
}

// Works as handleShowAlert does and takes the same record; only the message name differs, and that
// name is what tells the web UI to show a bar.
std::string handleShowContinueOfflineBar(const MessageObject& message) {
    const AlertData alert(message.xmlData);
    if (!alert.readable) {
        RecordXml::logUnusablePayload("ShowContinueOfflineBar", "AlertData");
        return "false";
    }
    UIManager::GetInstance()->sendMessageToUI("ShowContinueOfflineBar", alert.toXmlString(), true);
    return "true";
}

std::string handleShowAlertWithList(const MessageObject& message) {
    K3Log(kK3Info, "MessageHandler", "Inside: ShowAlertWithList");
    // Not const, unlike in the handlers above, because the queue's show methods take the alert by
    // non-const reference.
    AlertWithListData alert(message.xmlData);
    if (!alert.readable) {
        RecordXml::logUnusablePayload("ShowAlertWithList", "AlertWithList");
        return "false";
    }
    // Without a queue the alert is dropped, yet the reply is still "true": it reports a readable
    // payload, not a shown alert.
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

// The sender chooses the case through the context field, and the texts come from the localised
// display data. Title, text, ok label and reply name are overwritten whatever the payload held;
// the remaining fields, such as cancelText and the client, go on as received.
std::string handleShowIdxErrorDialog(const MessageObject& message) {
    K3Log(kK3Info, "MessageHandler", "Inside: ShowIdxErrorDialog");
    ApplicationContext* context = ApplicationContext::GetInstance();
    AlertData alert(message.xmlData);
    if (!alert.readable) {
        RecordXml::logUnusablePayload("ShowIdxErrorDialog", "AlertData");
        return "false";
    }
    const DisplayData& texts = *context->getDisplayData();
    if (alert.context == "IdxErrorVRQInvalid") {
        UserProfileData* profile = context->getUserProfile();
        // The profile can be null, for which the email stays empty and the message is shown
        // without an address.
        const std::string email = profile ? profile->snapshot().Email : std::string();
        alert.titleText = texts.idxErrorVRQTitle;
        alert.alertText = texts.idxErrorVRQInvalid + " " + email;
        alert.okText = texts.flxaSignIn;
    } else if (alert.context == "IdxErrorAccountUpdate") {
        alert.titleText = texts.idxErrorAccountUpdateTitle;
        alert.alertText = texts.idxErrorAccountUpdate;
        alert.okText = texts.idxErrorContinue;
    } else {
        // "IdxErrorAccessDenied" and every context without texts of its own.
        alert.titleText = texts.idxErrorSignedOutTitle;
        alert.alertText = texts.idxErrorContinueText;
        alert.okText = texts.flxaSignIn;
    }
    // Set after the branches, so all three cases carry the same reply name and a name from the
    // payload never survives.
    alert.onActionMessage = "IDXErrorRetry";
    UIManager::GetInstance()->sendMessageToUI("ShowIdxErrorDialog", alert.toXmlString(), true);
    return "true";
}

// The click goes on to the business-logic applet under the same name with an empty payload;
// whatever the web UI sent along is not forwarded.
std::string handleErrorDialogAcceptClick(const MessageObject&) {
    ApplicationContext::GetInstance()->getContainerBL().sendMessageToBL("ErrorDialogAcceptClick", "", false);
    return "Success";
}

std::string handleErrorDialogCancelClick(const MessageObject&) {
    ApplicationContext::GetInstance()->getContainerBL().sendMessageToBL("ErrorDialogCancelClick", "", false);
    return "Success";
}

std::string handleIsModalAlertVisible(const MessageObject&) {
    return UIManager::GetInstance()->isModalAlertVisible() ? "true" : "false";
}

// Answers "true" only when neither a modal alert nor a full-screen view is up; one of them is
// enough for "false".
std::string handleShouldEnableUR(const MessageObject&) {
    UIManager* ui = UIManager::GetInstance();
    // The || binds tighter than the ?:, so the whole condition selects the text.
    return ui->isModalAlertVisible() || ui->isFullScreenViewVisible() ? "false" : "true";
}
