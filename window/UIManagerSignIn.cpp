// The identity service's sign-in views in the HTML view framework "PYX_UIX":
// the embedded view over the main view, the view of the type-3 sign-in
// window, and the callback that relays browser messages to the business logic.
#include "utils/LogText.h"
#include "window/UIManager.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/ModuleLife.h"
#include "core/MessageObject.h"
#include "platform/BrowserCallbacks.h"
#include "platform/RunLoop.h"
#include "platform/View.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"
#include "window/UIContainerMainWindow.h"
#include "window/UIEnvelope.h"

namespace {

const char* const kPyx = "PYX_UIX";
// The strip of the main view that stays visible above the sign-in view.
constexpr int kSignInStripHeight = 53;

ExternalGateway* gateway() { return ApplicationContext::GetInstance()->getExternalGateway(); }

UIContainerMainWindow* mainWindow() { return ApplicationContext::GetInstance()->getMainWindow(); }

void* mainWindowView() {
    UIContainerMainWindow* window = mainWindow();
    return window ? window->getMainWindowViewPtr() : nullptr;
}

// The callback's address as the framework receives it. The framework turns the
// text back into a function only through the platform's registry.
std::string callbackText() {
    k3platform::registerBrowserCallback(&UIManager::PyxCallback);
    std::string text;
    StringUtils::PtrToNativeStr(reinterpret_cast<const void*>(&UIManager::PyxCallback), text);
    return text;
}

// "attachParentWindow" and "processURL" go out as the web UI's own records.
MessageObject type3Record(const std::string& message, const std::string& xmlData) {
    MessageObject record;
    record.targetType = "Applet";
    record.targetID = kPyx;
    record.targetInstanceID = "1";
    record.targetVersion = "1.0";
    record.sourceID = "K3Container_UI";
    record.sourceVersion = "1.0";
    record.sourceInstanceID = "1";
    record.message = message;
    record.xmlData = xmlData;
    return record;
}

} // namespace

std::string UIManager::sendMessageToPyx(const std::string& message, const std::string& xmlData,
                                        const std::string& guid, bool mainThread) {
    MessageObject record = nativeRecord("Applet", kPyx, "1.0", message);
    record.mainThread = mainThread;
    record.xmlData = UIEnvelope::wrap(true, guid, xmlData);
    return gateway()->sendMessageToHost(record);
}

void UIManager::showSignInView(bool show) {
    K3Log(kK3Trace, "UIManager", "showSignInView: show:%d  m_isSignInViewShown:%d", show ? 1 : 0,
          m_isSignInViewShown.load() ? 1 : 0);
    if (show != m_isSignInViewShown.load()) {
        m_isSignInViewShown = show;
        resizeView();
    }
    if (show) {
        sendMessageToPyx("ShowView", "<data><isvisible>1</isvisible><mode>signIn</mode></data>", getViewGuid(), true);
        sendMessageToPyx("ShowView", "<isvisible>1</isvisible>", getSignInViewGuid(), true);
    } else {
        sendMessageToPyx("ShowView", "<isvisible>0</isvisible>", getSignInViewGuid(), true);
        sendMessageToPyx("ShowView", "<data><isvisible>1</isvisible></data>", getViewGuid(), true);
    }
}

void UIManager::resizeView() {
    if (!m_isSignInViewShown.load()) {
        sendMessageToPyx("ResizeView", "", getViewGuid(), true);
        return;
    }
    // The sizes come from the main window's view, a window-system object. The
    // service's start re-creates the view on a host thread: from there the
    // resize is done on the main thread, with the sign-in view's state as it is then.
    k3platform::RunLoop& loop = k3platform::RunLoop::main();
    if (loop.isBound() && !loop.isLoopThread()) {
        loop.post([] {
            if (ApplicationContext::InstanceExists()) UIManager::GetInstance()->resizeView();
        });
        return;
    }
    // A stale address maps to none.
    auto* view = k3platform::liveObjectAs<k3platform::View>(mainWindowView());
    const int height = view ? static_cast<int>(view->frame().size.height) : 0;
    sendMessageToPyx("ResizeView",
                     UIEnvelope::element("data", {{"height", StringUtils::IntToNativeString(kSignInStripHeight)},
                                                  {"topY", "0"}}),
                     getViewGuid(), false);
    sendMessageToPyx("ResizeView",
                     UIEnvelope::element("data",
                                         {{"height", StringUtils::IntToNativeString(height - kSignInStripHeight)},
                                          {"topY", StringUtils::IntToNativeString(kSignInStripHeight)}}),
                     getSignInViewGuid(), true);
}

std::string UIManager::createSignInView() {
    K3Log(kK3Info, "UIManager", "CreateSignInView");
    sendMessageToPyx("deleteCookies", "", getSignInViewGuid(), false);

    void* view = mainWindowView();
    if (!view) return "<error/>";
    std::string viewText;
    StringUtils::PtrToNativeStr(view, viewText);
    if (viewText.empty()) return "<error/>";

    MessageObject record = nativeRecord("Applet", kPyx, "1.0", "CreateView");
    {
        BrennUtils::XMLParser payload;
        ODNode root = nullptr;
        payload.initWithXMLString("<xmldata/>");
        payload.getRootNode(root);
        const std::string oldGuid = getSignInViewGuid();
        if (!oldGuid.empty()) payload.addChildToNode("oldguid", oldGuid, root);
        payload.addChildToNode("parentViewPtr", viewText, root);
        payload.addChildToNode("hostHTMLPath", getSignInHostHTMLPath(), root);
        payload.addChildToNode("isLocal", "false", root);
        payload.addChildToNode("callbackFnPtr", callbackText(), root);
        payload.getXMLString(record.xmlData);
    }
    m_isSignInViewCreated = false;
    setSignInViewGuid(gateway()->sendMessageToHost(record));
    m_isSignInViewCreated = true;

    showSignInView(false);
    K3Log(kK3Info, "UIManager", "SignIn View Created");
    return "<OutXMLData><MainWindowPtr>" + viewText + "</MainWindowPtr></OutXMLData>";
}

std::string UIManager::createType3SignInView(const std::string& url, const std::string& title) {
    K3Log(kK3Info, "UIManager", "CreateSignInView");
    sendMessageToPyx("deleteCookies", "", getSignInViewGuid(), false);

    void* view = mainWindowView();
    std::string viewText;
    if (view) StringUtils::PtrToNativeStr(view, viewText);
    if (!view || viewText.empty()) return "<error/>";

    std::string guid;
    StringUtils::GUIDString(guid);
    const std::string callback = callbackText();

    UIContainerMainWindow* window = mainWindow();
    window->createType3Window();
    void* type3View = window->getType3WindowViewPtr();
    window->setType3SignInWindowTitle(title);
    std::string type3ViewText;
    if (type3View) StringUtils::PtrToNativeStr(type3View, type3ViewText);

    // Preparing the window hid the main window and marked the type-3 window as
    // shown, which keeps the container closed; a failed attach undoes that.
    auto rollBack = [window](const char* why) {
        K3Log(kK3Warning, "UIManager", "createType3SignInView: %s, the main window comes back", why);
        ApplicationContext::GetInstance()->type3WindowShown = false;
        window->showMainWindow();
    };
    if (!type3View || type3ViewText.empty()) {
        rollBack("the type-3 window has no view");
        return "<error/>";
    }

    // Every value here is the module's own: the GUID and two addresses.
    MessageObject attach = type3Record("attachParentWindow",
                                       "<xmlData><guid>" + guid + "</guid><parentWindowPtr>" + type3ViewText +
                                           "</parentWindowPtr><callbackFnPtr>" + callback +
                                           "</callbackFnPtr></xmlData>");
    if (gateway()->sendMessage(attach) == "Failure") {
        rollBack("attachParentWindow failed");
        return "Failure";
    }
    setType3SignInViewGuid(guid);

    MessageObject process =
        type3Record("processURL", UIEnvelope::element("xmldata", {{"guid", guid}, {"url", url}}));
    return gateway()->sendMessage(process) == "Failure" ? "Failure" : "Success";
}

void UIManager::showType3SignInView(bool show) {
    sendMessageToPyx("ShowView", show ? "<isvisible>1</isvisible>" : "<isvisible>0</isvisible>",
                     getType3SignInViewGuid(), false);
    UIContainerMainWindow* window = mainWindow();
    if (!window) return;
    if (show) window->showType3SignInView();
    else window->hideType3SignInView();
}

void UIManager::destroyView() {
    const std::string guid = getViewGuid();
    if (!guid.empty()) sendMessageToPyx("detachParentWindow", "", guid, true);
    setViewGuid("");
}

void UIManager::destroySignInView() {
    const std::string guid = getSignInViewGuid();
    if (!guid.empty()) sendMessageToPyx("detachParentWindow", "", guid, true);
    setSignInViewGuid("");
}

void UIManager::destroyType3SignInView() {
    const std::string guid = getType3SignInViewGuid();
    if (!guid.empty()) sendMessageToPyx("detachParentWindow", "", guid, true);
    setType3SignInViewGuid("");
}

namespace {

// A browser page's message goes to the business-logic applet as its own record.
void relayBrowserMessage(const std::string& messageName, const char* data) {
    ApplicationContext* context = ApplicationContext::GetInstance();

    BrennUtils::XMLParser doc;
    ODNode root = nullptr;
    MessageObject record;
    doc.initWithXMLString("<msgData></msgData>");
    doc.getRootNode(root);
    doc.addChildToNode("data", data, root);
    doc.getXMLString(record.xmlData);
    K3Log(kK3Trace, "PYXController", "Message received from browser: %s", logSafe(messageName));

    record.targetType = "Applet";
    record.targetID = "K3Container_BL";
    record.targetVersion = "1.0";
    record.targetInstanceID = context->getContainerBL().appletInstanceID;
    record.sourceID = "K3Container_UI";
    record.sourceVersion = "1.0";
    record.sourceInstanceID = context->getExternalGateway()->getAppletInstanceID();
    record.isAsync = true;
    // A sign-in page's data can carry the user's tokens: never logged on the way.
    record.enableLog = false;
    record.message = messageName;
    context->getExternalGateway()->sendMessage(record);

    if (messageName == "OnRenderProcessTerminated") context->handleCEFHelperTerminateSignal();
}

} // namespace

int UIManager::PyxCallback(const char* name, const char* data) {
    // The web-view framework calls in on any of its threads, as a host does:
    // the call holds the life until it returns, and nothing is thrown back.
    ModuleLife::Call call;
    try {
        // A page may still talk after the module was finalised: nothing to relay to then.
        if (!ModuleLife::admitsCalls()) return 0;
        relayBrowserMessage(name ? name : "", data ? data : "");
    } catch (const std::exception& exception) {
        K3Log(kK3Error, "PYXController", "Message from browser failed: %s", logSafe(exception.what()));
    } catch (...) {
        K3Log(kK3Error, "PYXController", "Message from browser failed: unknown exception");
    }
    return 0;
}
