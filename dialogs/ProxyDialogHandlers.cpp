// The web UI's proxy sign-in dialog: asked for by an applet that met a proxy
// needing credentials, answered by the web UI with what the user typed.
#include "core/ApplicationContext.h"
#include "core/DisplayData.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/SenderRule.h"
#include "dialogs/DialogHandlers.h"
#include "utils/XMLParser.h"
#include "window/UIEnvelope.h"
#include "window/UIManager.h"
#include "window/WindowHandlers.h"

std::string handleShowProxyDialog(const MessageObject&) {
    K3Log(kK3Info, "MessageHandler", "Inside: ShowProxyDialog");
    const DisplayData& texts = *ApplicationContext::GetInstance()->getDisplayData();
    const std::string dialog = UIEnvelope::element("data", {{"title", texts.proxyDialogTitle},
                                                            {"subTitle", texts.proxyDialogDesc},
                                                            {"btnText", texts.authProxySignIn},
                                                            {"userPlaceholder", texts.proxyDialogUsername},
                                                            {"passPlaceholder", texts.proxyDialogPassword},
                                                            {"rememberMeText", texts.proxyDialogRememberCheck}});
    UIManager::GetInstance()->sendMessageToUI("ShowProxy", dialog, true);
    handleShowContainerWindow(MessageObject());
    return "true";
}

std::string handleProxyDialogSubmitClick(const MessageObject& message) {
    // The credentials are neither logged nor kept: they go to the business-logic applet only.
    // Only the web UI, which shows the dialog, answers it.
    if (!acceptedFrom(message, {senders::kWebUICore, senders::kWebUI})) return "<undefined/>";
    std::string user, password, remember;
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(message.xmlData)) {
        K3Log(kK3Warning, "MessageHandler", "ProxyDialogSubmitClick ignored: its payload is not well-formed");
        return "false";
    }
    parser.stringValueForXQuery("(//username)[1]", user);
    parser.stringValueForXQuery("(//password)[1]", password);
    parser.stringValueForXQuery("(//remember)[1]", remember);
    ContainerBL bl = ApplicationContext::GetInstance()->getContainerBL();
    bl.sendProxyDataToBL(user, password, remember == "true");
    bl.sendProxyScrimHiddenSignalToBL();
    return "Success";
}
