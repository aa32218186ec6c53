// The module's side of the product's self-update: events relayed to the
// business-logic applet, installation progress relayed to the web UI (with a
// pseudo progress through an installation's silent stretch), the announcement
// of an available update and its dialog, shown once in the module's life.
//
// The progress handler runs on the delivering thread (the main thread); it
// alone touches pseudoProgressThread and the retired threads. The pseudo
// thread sends synchronously, so a stop never joins it there: it is woken,
// checks its stop flag before every value, and finalize joins it (bounded).
#include "workflows/SelfUpdateRelay.h"

#include "core/ApplicationContext.h"
#include "core/LocManager.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/NotificationManagerClient.h"
#include "dialogs/AlertWithListData.h"
#include "dialogs/ErrorListDialogManager.h"
#include "dialogs/TrayNotificationData.h"
#include "utils/NativeThread.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIManager.h"
#include "window/WindowHandlers.h"
#include "workflows/WorkflowHandlers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {
// Passes self-update traffic between the business-logic applet and the web UI. While an
// installation reports nothing, a thread sends slowly rising values made from the start payload,
// and handleSelfUpdateMessage holds back real progress until it overtakes them or an error
// arrives. The two sides share pseudoProgressValue and stopPseudoProgress in the
// ApplicationContext. Separately, handleDoSelfUpdate records that an update is available, which
// showUpdateDialog requires before it opens its dialog.
constexpr const char* kCategory = "MessageHandler";
constexpr const char* kOpenTag = "<progressVal>";
constexpr const char* kCloseTag = "</progressVal>";
constexpr int kPseudoProgressLimit = 90;
constexpr k3platform::Milliseconds kPseudoProgressStep{5000};

// atoi's reading (blanks, sign, digits; 0 without digits), kept within int.
int atoiValue(const std::string& text) {
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // strtol saturates at the limits of long, which may be wider than int, so the result is
    // clamped before the cast: "99999999999" gives INT_MAX, "42abc" gives 42.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string relay(const std::string& payload) {
    UIManager::GetInstance()->sendMessageToUI("SelfUpdate", payload, true);
    return "true";
}

// Stopped threads that may still be finishing a send; the finished ones are
// joined here, the rest by stopThreads.
void retire(ApplicationContext* context, std::unique_ptr<BrennUtils::NativeThread> thread) {
    auto& retired = context->retiredPseudoProgressThreads;
    // A zero wait only polls, so the delivering thread is not held up. The newly stopped thread is
    // added after the sweep and is first polled at the next retirement.
    std::erase_if(retired, [](std::unique_ptr<BrennUtils::NativeThread>& t) {
        int error = 0;
        return t->waitForFinish(&error, false, k3platform::Duration::zero());
    });
    retired.push_back(std::move(thread));
}
} // namespace

// Carries its own copy of the payload, because the message it came from may be gone before the
// thread reads it.
struct PseudoProgressStart {
    ApplicationContext* context;
    std::string payload;
};

bool splitProgressXml(const std::string& payload, std::string& prefix, std::string& suffix, int& value) {
    const size_t open = payload.find(kOpenTag);
    const size_t close = payload.find(kCloseTag);
    if (open == std::string::npos || close == std::string::npos) return false;
    // For "<a><progressVal>42</progressVal></a>" the opening tag is at 3 and is 13 long, so the
    // text starts at 16 and ends at 18: value 42, with both tags kept in prefix and suffix.
    const size_t textStart = open + std::string(kOpenTag).size();
    prefix = payload.substr(0, textStart);
    suffix = payload.substr(close);
    // The comparison keeps the unsigned length from wrapping when the closing tag comes first;
    // that case and an empty element both read as 0.
    value = atoiValue(close > textStart ? payload.substr(textStart, close - textStart) : std::string());
    return true;
}

bool isSelfUpdateAvailable() {
    return ApplicationContext::GetInstance()->getContainerBL().sendMessageToBL("isSelfUpdateAvailable", "", false) ==
           "true";
}

void pseudoProgressThreadProc(void* arg) {
    // Ownership is taken first, so every return below frees the record.
    std::unique_ptr<PseudoProgressStart> start(static_cast<PseudoProgressStart*>(arg));
    ApplicationContext* context = start->context;
    if (start->payload.empty()) return;
    std::string prefix, suffix;
    int value = 0;
    if (!splitProgressXml(start->payload, prefix, suffix, value)) return;
    // A payload at 10 stores 12 and sends 13 at once, then one more every five seconds up to 90. A
    // start at 88 or above becomes at least 90 and sends nothing.
    value += 2;
    context->pseudoProgressValue = value;
    if (value > kPseudoProgressLimit - 1) return;
    for (;;) {
        // Both signals matter: a new installation clears the shared flag, but a retired thread
        // still finishing a send keeps its own stop request and ends here.
        if (context->stopPseudoProgress || BrennUtils::NativeThread::stopRequested()) return;
        // The value is raised before it is sent, so the handler compares real progress with a
        // number no lower than the one the page is getting.
        value = context->pseudoProgressValue.fetch_add(1) + 1;
        UIManager::GetInstance()->sendMessageToUI("SelfUpdate", prefix + StringUtils::IntToNativeString(value) + suffix,
                                                  true);
        if (value >= kPseudoProgressLimit) return;
        // Woken at once by a stop.
        if (!BrennUtils::NativeThread::sleepFor(kPseudoProgressStep)) return;
    }
}

void ApplicationContext::showUpdateDialog() {
    // The order matters: the exchange runs only once an update is available, so an early call does
    // not use up the single showing.
    if (!updateAvailable || updateDialogShown.exchange(true)) return;
    const ContainerBL bl = getContainerBL();
    AlertWithListData alert;
    alert.iconType = AlertWithListData::AlertWithListIconType::App;
    alert.heading = locManager->getLocalizedData("$$$/TSRC/NewVersionDialog");
    alert.okText = locManager->getLocalizedData("$$$/TSRC/Update");
    alert.cancelText = locManager->getLocalizedData("$$$/TSRC/Quit");
    alert.onActionMessage = "OnUpdateConfirmation";
    alert.sendViaMainThread = false;
    // The answer belongs to the business-logic applet, so its identity is given as the client.
    alert.client.id = bl.appletID;
    alert.client.version = bl.appletVersion;
    alert.client.instanceId = bl.appletInstanceID;
    errorListDialogManager->showAlertModalDialog(alert);
}

std::string handleSelfUpdateEventHandle(const MessageObject& message) {
    MessageObject copy = message;
    BrennUtils::XMLParser parser;
    std::string action;
    if (parser.initWithXMLString(message.xmlData)) parser.stringValueForXQuery("//action", action);
    // The payload's action becomes the name of the forwarded message; the applet's reply is
    // returned as it comes.
    copy.message = action;
    return ApplicationContext::GetInstance()->getContainerBL().sendMessageToContainerBL(copy);
}

std::string handleSelfUpdateMessage(const MessageObject& message) {
    K3Log(kK3Info, kCategory, "Inside: SelfUpdateMessage");
    ApplicationContext* context = ApplicationContext::GetInstance();
    std::string payload = message.xmlData;
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(payload)) return relay(payload);

    std::string start;
    if (parser.stringValueForXQuery("//data/IPCPackageInstallationStart", start) && start == "true" &&
        !context->pseudoProgressThread) {
        // Cleared before the thread is created, otherwise a stop left from an earlier installation
        // would end the new one at its first check.
        context->stopPseudoProgress = false;
        auto thread = std::make_unique<BrennUtils::NativeThread>();
        K3Log(kK3Info, kCategory, "IPC package update detected. Running psuedo progress for sometime.");
        // The thread owns its start once it runs; until then, this does.
        auto arg = std::make_unique<PseudoProgressStart>(PseudoProgressStart{context, payload});
        if (thread->createNativeThread(pseudoProgressThreadProc, arg.get(), nullptr, context)) {
            arg.release();
            context->pseudoProgressThread = std::move(thread);
        } else {
            K3Log(kK3Error, kCategory, "SelfUpdateMessage: the pseudo-progress thread could not start");
        }
        // The start message itself is not relayed. If the thread could not be made,
        // pseudoProgressThread stays null and later progress passes through unchanged.
        return "";
    }

    std::string status;
    parser.stringValueForXQuery("//data/ProgressInfo/status", status);
    // The pointer stays set after the thread has run up to its limit, so real progress is still
    // compared with the last pseudo value then.
    if (!context->pseudoProgressThread) return relay(payload);
    std::string progress;
    if (!parser.stringValueForXQuery("//data/ProgressInfo/progressVal", progress)) return relay(payload);
    const int real = atoiValue(progress);
    const int pseudo = context->pseudoProgressValue;
    // Keeps the shown progress from moving backwards: with pseudo at 40, a real 35 is swallowed
    // and a real 41 takes over. An error passes whatever its value.
    if (status != "error" && real <= pseudo) return "";

    context->stopPseudoProgress = true;
    context->pseudoProgressThread->requestStop();
    // Moving the thread out leaves the member null, so later messages are relayed directly and
    // another installation can start its own thread.
    retire(context, std::move(context->pseudoProgressThread));
    K3Log(kK3Info, kCategory, "Stop running Psuedo Progress");
    if (status == "error") {
        std::string prefix, suffix;
        int ignored = 0;
        // The value read now: the thread may have raised it once more before it stopped.
        const int shown = std::max(real, context->pseudoProgressValue.load());
        // An error often carries a low value; one with 0 while the page shows 42 is rewritten to
        // 42, so the display does not drop back.
        if (splitProgressXml(payload, prefix, suffix, ignored))
            payload = prefix + StringUtils::IntToNativeString(shown) + suffix;
    }
    return relay(payload);
}

std::string handleDoSelfUpdate(const MessageObject& message) {
    ApplicationContext* context = ApplicationContext::GetInstance();
    TrayNotificationData notification;
    notification.iconType = TrayNotificationData::NotificationIconType::Info;
    notification.message = context->getLocManager()->getLocalizedData("$$$/TSRC/NewVersionNotification");
    notification.onActionMessage = "ShowUpdateDialog";
    notification.client.id = message.sourceID;
    notification.client.version = message.sourceVersion;
    notification.client.instanceId = message.sourceInstanceID;
    if (context->notificationManagerClient)
        context->notificationManagerClient->showTrayNotification(notification, true, false);
    // Opens the way for showUpdateDialog. It is set even when there is no notification client, and
    // no dialog is opened here.
    context->updateAvailable = true;
    if (UIContainerMainWindow* window = context->getMainWindow()) window->hideMainWindow();
    return "true";
}

std::string handleShowUpdateDialog(const MessageObject&) {
    K3Log(kK3Info, kCategory, "Inside: ShowUpdateDialog");
    ApplicationContext::GetInstance()->showUpdateDialog();
    // Comes after the modal dialog has been answered, and also runs when showUpdateDialog had
    // nothing to show, so the window hidden by handleDoSelfUpdate is brought back either way.
    handleShowContainerWindow(MessageObject());
    return "true";
}
