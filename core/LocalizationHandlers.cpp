// Queries of other applets: localised texts, properties, locale, version, and
// the connectivity state they report.
#include "core/ApplicationContext.h"
#include "core/LocManager.h"
#include "core/Log.h"
#include "core/CoreHandlers.h"
#include "core/MessageObject.h"
#include "utils/LogText.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

// The state is stored on each message; when the payload does not parse, the number is made from an
// empty string.
std::string handleGoOffline(const MessageObject& message) {
    K3Log(10, "MessageHandler", "GoOffline");
    BrennUtils::XMLParser parser;
    std::string state;
    if (parser.initWithXMLString(message.xmlData)) parser.stringValueForXQuery("//ConnectivityState", state);
    ApplicationContext::GetInstance()->connectivityState = StringUtils::NativeStringToInt(state.c_str());
    return "true";
}

std::string handleGetLocalizedString(const MessageObject& message) {
    BrennUtils::XMLParser parser;
    std::string key;
    // An empty key is turned away here, so it never becomes a request to the localisation applet.
    // A usable payload looks like <localize><key>SOME_KEY</key></localize>.
    if (!parser.initWithXMLString(message.xmlData) || !parser.stringValueForXQuery("/localize/key", key) ||
        key.empty())
        return "";
    return ApplicationContext::GetInstance()->getLocManager()->getLocalizedData(key);
}

// Knows two property names, matched with their exact case. Any other name gives "", the same
// answer as a payload that does not parse.
std::string handleGetPropertyValue(const MessageObject& message) {
    BrennUtils::XMLParser parser;
    std::string name;
    if (!parser.initWithXMLString(message.xmlData) || !parser.stringValueForXQuery("/property/name", name))
        return "";
    ApplicationContext* context = ApplicationContext::GetInstance();
    if (name == "isQuitEnabled") return context->quitEnabled() ? "true" : "false";
    if (name == "displayProductVersion") return context->getDisplayProductVersion();
    return "";
}

// The first call may last as long as a request to the applet, and calls on other threads wait for
// that same request; later ones read the stored locale.
std::string handleGetOSLocale(const MessageObject&) {
    std::string locale = ApplicationContext::GetInstance()->getLocManager()->getLocale();
    K3Log(30, "MessageHandler", "GetOSLocale => %s", logSafe(locale));
    return locale;
}

std::string handleGetApplicationVersion(const MessageObject&) {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    std::string reply;
    // Built through the parser, so a version 1.2 is answered as
    // <data><version>1.2</version></data>. The reply stays empty if the skeleton cannot be made.
    if (parser.initWithXMLString("<data/>") && parser.getRootNode(root)) {
        parser.addChildToNode("version", ApplicationContext::GetInstance()->getApplicationVersion(), root);
        parser.getXMLString(reply);
    }
    return reply;
}
