/*
 * Converts an alert between its XML form and the fields of AlertData. The constructor reads each
 * element it finds, and toXmlString writes a new document from the current fields. Booleans and
 * the two enums travel as text, and the four static functions at the end hold the enum wordings
 * for both directions. The reply route is read and written by the RecordXml helpers.
 */
#include "dialogs/AlertData.h"

#include "dialogs/RecordXml.h"
#include "utils/XMLParser.h"

using IconType = AlertData::AlertIconType;
using Scrim = AlertData::ScrimType;

AlertData::AlertData(const std::string& xml) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) return;
    // Records whether the root is "AlertData"; the constructor goes on either way, but the
    // absolute paths below match only under that root.
    readable = RecordXml::hasRoot(parser, "AlertData");

    RecordXml::readRoute(parser, client);

    std::string text;
    // The one text variable serves several queries, so it is used only when its query succeeded;
    // otherwise the text of an earlier element could be taken for this one.
    if (parser.stringValueForXQuery("/AlertData/showIcon", text)) showIcon = RecordXml::isTrue(text);
    if (parser.stringValueForXQuery("/AlertData/iconType", text))
        iconType = getAlertIconTypeFromString(text);
    if (parser.stringValueForXQuery("/AlertData/visibilityState", text))
        visibilityState = getScrimTypeFromString(text);
    RecordXml::readInto(parser, "/AlertData/alertText", alertText);
    if (parser.stringValueForXQuery("/AlertData/isModal", text)) isModal = RecordXml::isTrue(text);
    RecordXml::readInto(parser, "/AlertData/onActionMessage", onActionMessage);
    RecordXml::readInto(parser, "/AlertData/context", context);
    RecordXml::readInto(parser, "/AlertData/okText", okText);
    RecordXml::readInto(parser, "/AlertData/cancelText", cancelText);
}

std::string AlertData::toXmlString() const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    // The empty string stands for a document that could not be started.
    if (!RecordXml::startDocument(parser, "AlertData", root)) return "";

    parser.addChildToNode("showIcon", RecordXml::boolText(showIcon), root);
    parser.addChildToNode("iconType", getStringOfAlertIconType(iconType), root);
    parser.addChildToNode("titleText", titleText, root);
    parser.addChildToNode("alertText", alertText, root);
    parser.addChildToNode("isModal", RecordXml::boolText(isModal), root);
    parser.addChildToNode("onActionMessage", onActionMessage, root);
    parser.addChildToNode("context", context, root);
    parser.addChildToNode("okText", okText, root);
    parser.addChildToNode("cancelText", cancelText, root);
    parser.addChildToNode("visibilityState", getStringOfScrimType(visibilityState), root);
    RecordXml::writeRoute(parser, root, client);
    return RecordXml::finish(parser);
}

IconType AlertData::getAlertIconTypeFromString(const std::string& text) {
    // Only "warn" is recognised; any other text, the empty one included, gives Panel.
    return text == "warn" ? IconType::Warn : IconType::Panel;
}

Scrim AlertData::getScrimTypeFromString(const std::string& text) {
    if (text == "modal") return Scrim::Modal;
    if (text == "hide_modal") return Scrim::HideModal;
    if (text == "hide_no_network") return Scrim::HideNoNetwork;
    if (text == "signin") return Scrim::Signin;
    if (text == "generic") return Scrim::Generic;
    if (text == "no_network_retryafter") return Scrim::NoNetworkRetryAfter;
    // "no_network" has no test of its own: it lands here together with every unknown text.
    return Scrim::NoNetwork;
}

std::string AlertData::getStringOfAlertIconType(IconType value) {
    return value == IconType::Warn ? "warn" : "panel";
}

std::string AlertData::getStringOfScrimType(Scrim value) {
    // The wordings must match those in getScrimTypeFromString. A new value added to neither
    // function would go out as "no_network" and be read back as NoNetwork.
    switch (value) {
    case Scrim::Modal: return "modal";
    case Scrim::HideModal: return "hide_modal";
    case Scrim::HideNoNetwork: return "hide_no_network";
    case Scrim::Signin: return "signin";
    case Scrim::Generic: return "generic";
    case Scrim::NoNetworkRetryAfter: return "no_network_retryafter";
    default: return "no_network";
    }
}
