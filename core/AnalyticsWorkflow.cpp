/*
 * Reports usage events by two roads. Icon clicks and tab visits are wrapped in a "data" envelope
 * and passed to the BL container through sendAnalytics, while repair events and user context data
 * go to the analytics applet through the external gateway. The envelope pairs the event's XML with
 * the name of the message that is to deliver it. The string results are replies for the caller,
 * and "true" does not tell whether an event was delivered.
 */
#include "core/AnalyticsWorkflow.h"

#include "core/ApplicationContext.h"
#include "core/CoreHandlers.h"
#include "core/DirectRecord.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "utils/LogText.h"
#include "window/UIManager.h"
#include "utils/XMLParser.h"

namespace {

// The event XML as the character data of a "data" envelope.
std::string envelope(const Analytics::TRKEvent& event) {
    // The event is serialised first and then added as the text of one child, so it travels as a
    // string inside the other document. If the parser cannot set up the envelope, the result is an
    // empty string.
    std::string eventXml;
    event.toXMLString(eventXml);
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    std::string out;
    if (parser.initWithXMLString("<data/>") && parser.getRootNode(root)) {
        parser.addChildToNode("eventXml", eventXml, root);
        parser.addChildToNode("eventMessage", "tsrc.analytics.trk.sendEvent", root);
        parser.getXMLString(out);
    }
    return out;
}

} // namespace

// Works on the shared instance, whichever object it is called on.
void ApplicationContext::sendAnalytics(Analytics::TRKEvent& event) {
    GetInstance()->getContainerBL().sendMessageToBL("SendAnalyticsForRook", envelope(event), false);
}

void ApplicationContext::sendTSIconClickAnalytics(const std::string& state) {
    Analytics::TRKEvent event;
    event.addEventAttribute("State", state.c_str());
    event.addEventAttribute("Badging_Enabled", homePanelBadgingEnabled.load() ? "true" : "false");
    event.eventCode = "TSRC_TSICON_CLICKED";
    sendAnalytics(event);
}

// Takes the event by value because sendAnalytics wants a reference it may change; the caller's
// event stays as it was. That matters below, where one is filled in step by step.
std::string sendAnalyticsForRook(Analytics::TRKEvent event) {
    ApplicationContext::GetInstance()->sendAnalytics(event);
    return "true";
}

// Finds the tab by looking for a word anywhere in the source ID, with case respected. The first
// match wins, so the order of the tables counts: an ID holding both "Assets" and "Files" is
// reported as an Assets visit and the sub-tabs are not looked at.
std::string sendTabVisitAnalytics(std::string sourceID, std::string switchType) {
    auto contains = [&sourceID](const char* word) { return sourceID.find(word) != std::string::npos; };
    Analytics::TRKEvent event;
    event.addEventAttribute("TSRC_VISIT_TYPE",
                            switchType.find("TabClick") != std::string::npos ? "Userinitiated" : "Automatic");

    const std::pair<const char*, const char*> tabs[] = {{"Apps", "TSRC_APPS_VISIT"},
                                                        {"Assets", "TSRC_ASSETS_VISIT"},
                                                        {"Pictora", "TSRC_PICTORA_VISIT"},
                                                        {"SPanel", "TSRC_PLENK_VISIT"}};
    for (const auto& [word, visit] : tabs) {
        if (contains(word)) {
            event.eventCode = visit;
            sendAnalyticsForRook(event);
            return "true";
        }
    }
    // Reached only if none of the four main words was found.
    const std::pair<const char*, const char*> subTabs[] = {
        {"Files", "TSRC_FILES_VISIT"}, {"Fonts", "TSRC_FONTS_VISIT"}, {"Tradu", "TSRC_TRADU_VISIT"}};
    for (const auto& [word, visit] : subTabs) {
        if (contains(word)) {
            event.eventCode = visit;
            event.addEventAttribute("TSRC_ASSETS_SUBTAB_CLICK_PVALUE", word);
            sendAnalyticsForRook(event);
            // A sub-tab reports twice. An ID with "Fonts" sends TSRC_FONTS_VISIT and then this
            // click event, both with "Fonts" as the value; the click is a new event and so has no
            // TSRC_VISIT_TYPE.
            Analytics::TRKEvent click;
            click.eventCode = "TSRC_ASSETS_SUBTAB_CLICK";
            click.addEventAttribute("TSRC_ASSETS_SUBTAB_CLICK_PVALUE", word);
            sendAnalyticsForRook(click);
            break;
        }
    }
    // Also the answer when no word matched and nothing was sent.
    return "true";
}

// Turns a name and a source from the payload into an event and sends it straight to the applet.
// The reply is empty if the payload does not parse or either value is missing.
std::string handleSendRepairAnalytics(const MessageObject& message) {
    K3Log(kK3Info, "MessageHandler", "Inside SendRepairAnalytics");
    BrennUtils::XMLParser payload;
    if (!payload.initWithXMLString(message.xmlData)) return "";
    std::string name, source;
    payload.stringValueForXQuery("/event/eventName", name);
    payload.stringValueForXQuery("/event/eventSource", source);
    if (name.empty() || source.empty()) {
        K3Log(kK3Error, "MessageHandler", "Empty arguments passed to SendRepairAnalytics. Return");
        return "";
    }
    K3Log(kK3Trace, "MessageHandler", "In SendRepairAnalytics | Event Name: %s Event Source: %s",
          logSafe(name), logSafe(source));

    Analytics::TRKEvent event;
    event.eventCode = name;
    event.addEventAttribute("source", source.c_str());
    // The envelope is opened again right away, which yields the event's XML and the message name
    // in the same form the other road uses.
    BrennUtils::XMLParser wrapped;
    std::string eventXml, eventMessage;
    if (wrapped.initWithXMLString(envelope(event))) {
        wrapped.stringValueForXQuery("//data/eventXml", eventXml);
        wrapped.stringValueForXQuery("//data/eventMessage", eventMessage);
    }
    MessageObject record;
    record.targetID = "Analytics_CoreExt";
    record.targetVersion = "1.0";
    record.message = eventMessage;
    record.xmlData = eventXml;
    // Waits for the applet, but its answer is only logged; the caller gets "true" whatever it
    // says.
    std::string reply =
        ApplicationContext::GetInstance()->getExternalGateway()->sendSyncMessageToApplet(record);
    K3Log(kK3Info, "MessageHandler", "Inside SendRepairAnalytics. Response from OCE: %s", logSafe(reply));
    return "true";
}

// Hands one payload to three receivers in turn: the analytics applet, this process's context, then
// the UI. The reply is always empty.
std::string handleUserContextData(const MessageObject& message) {
    // As received, with no source: the analytics applet reads only the payload.
    MessageObject record =
        directRecord("Applet", {"Analytics_CoreExt", "1.0", ""}, {}, "UserContextData", message.xmlData, false);
    ApplicationContext* context = ApplicationContext::GetInstance();
    context->getExternalGateway()->sendMessage(record);
    context->parseUserContextData(message.xmlData);
    UIManager::GetInstance()->sendMessageToUI("UserContextData", message.xmlData, true);
    return "";
}
