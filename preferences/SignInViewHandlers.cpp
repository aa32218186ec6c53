// The sign-in views, driven by the business-logic applet: the sign-in page
// embedded in the main window and the separate type-3 sign-in window.
#include "core/ApplicationContext.h"
#include "core/LocManager.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "dialogs/DialogHandlers.h"
#include "preferences/PreferenceHandlers.h"
#include "utils/LogText.h"
#include "utils/XMLParser.h"
#include "window/UIManager.h"

namespace {

// "//IdxViewXml/IdxUrl", empty when the payload has none.
std::string signInUrl(const MessageObject& message) {
    // The query's result is not checked: when the payload does not parse or has no such element,
    // url keeps its initial empty value and that is what the callers get.
    std::string url;
    BrennUtils::XMLParser parser;
    if (parser.initWithXMLString(message.xmlData)) {
        parser.stringValueForXQuery("//IdxViewXml/IdxUrl", url);
    }
    // The URL comes from the message, so it goes through logSafe before it reaches the log.
    K3Log(kK3Trace, "MessageHandler", "idxUrl = %s", logSafe(url));
    return url;
}

} // namespace

// Starts the spinner before the view is created; the matching handleHideWaitingSpinner call is in
// handleShowIdxView. The reply is "true" whatever becomes of the view, as in the other handlers
// here.
std::string handleCreateIdxView(const MessageObject& message) {
    K3Log(kK3Info, "MessageHandler", "CreateIdxView");
    UIManager* ui = UIManager::GetInstance();
    // createSignInView takes no argument, so the URL has to be stored in UIManager before that
    // call.
    ui->setSignInHostHTMLPath(signInUrl(message));
    K3Log(kK3Trace, "MessageHandler", "ShowWaitingSpinner called from CreateIdxView");
    handleShowWaitingSpinner(message);
    ui->createSignInView();
    return "true";
}

// Resets the path that handleCreateIdxView stored, then destroys the view. The spinner is not
// touched here.
std::string handleDestroyIdxView(const MessageObject&) {
    K3Log(kK3Trace, "MessageHandler", "DestroyIdxView");
    UIManager* ui = UIManager::GetInstance();
    ui->setSignInHostHTMLPath("");
    ui->destroySignInView();
    return "true";
}

std::string handleCreateType3IdxView(const MessageObject& message) {
    K3Log(kK3Info, "MessageHandler", "CreateType3IdxView");
    const std::string url = signInUrl(message);
    LocManager* loc = ApplicationContext::GetInstance()->getLocManager();
    // Without a LocManager the window is still requested, with an empty title.
    const std::string title = loc ? loc->getLocalizedData("$$$/TSRC/Type3Window/Title") : std::string();
    // A window that could not be made brings the main window back; the sender is not told.
    UIManager::GetInstance()->createType3SignInView(url, title);
    return "true";
}

std::string handleHideIdxView(const MessageObject& message) {
    K3Log(kK3Trace, "MessageHandler", "HideIdxView");
    // While sign-in is incomplete the spinner goes up before the page is hidden, so that something
    // takes its place.
    if (!ApplicationContext::GetInstance()->signInComplete) {
        K3Log(kK3Trace, "MessageHandler", "ShowWaitingSpinner called from HideIdxView. Sign In Complete is false");
        handleShowWaitingSpinner(message);
    }
    UIManager::GetInstance()->showSignInView(false);
    return "true";
}

std::string handleShowIdxView(const MessageObject& message) {
    K3Log(kK3Info, "MessageHandler", "ShowIdxView");
    UIManager::GetInstance()->showSignInView(true);
    // The page is shown first and the spinner removed after it, the mirror of the order in
    // handleHideIdxView.
    handleHideWaitingSpinner(message);
    return "true";
}

// Unlike the embedded page, the type-3 window is handled without the spinner or the stored path:
// its URL goes straight into createType3SignInView.
std::string handleHideType3IdxView(const MessageObject&) {
    K3Log(kK3Info, "MessageHandler", "HideType3IdxView");
    UIManager::GetInstance()->showType3SignInView(false);
    return "true";
}

std::string handleShowType3IdxView(const MessageObject&) {
    K3Log(kK3Info, "MessageHandler", "ShowType3IdxView");
    UIManager::GetInstance()->showType3SignInView(true);
    return "true";
}
