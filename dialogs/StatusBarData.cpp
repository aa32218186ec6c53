/*
 * Converts the status bar record between XML and fields. The constructor parses the text, notes
 * whether the root fits, then reads each element by its path. toXmlString writes the elements in
 * another order, which does not matter to the constructor because it finds them by name.
 */
#include "dialogs/StatusBarData.h"

#include "dialogs/RecordXml.h"
#include "utils/XMLParser.h"

using RecordXml::text;

StatusBarData::StatusBarData(const std::string& xml) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) return;
    readable = RecordXml::hasRoot(parser, "StatusBar");

    imageType = getImageTypeFromString(text(parser, "/StatusBar/imageType"));
    message = text(parser, "/StatusBar/message");
    progress = text(parser, "/StatusBar/progress");
    actionType = getActionTypeFromString(text(parser, "/StatusBar/actionType"));
    actionText = text(parser, "/StatusBar/actionText");
    // The route is searched for anywhere in the document, unlike the other fields, which must sit
    // directly under the root. Parts that are missing keep their defaults.
    RecordXml::readRoute(parser, client);
    onActionMessage = text(parser, "/StatusBar/onActionMessage");
    context = text(parser, "/StatusBar/context");
}

std::string StatusBarData::toXmlString() const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!RecordXml::startDocument(parser, "StatusBar", root)) return "";

    parser.addChildToNode("message", message, root);
    parser.addChildToNode("progress", progress, root);
    parser.addChildToNode("actionText", actionText, root);
    parser.addChildToNode("imageType", getStringOfImageType(imageType), root);
    parser.addChildToNode("actionType", getStringOfActionType(actionType), root);
    parser.addChildToNode("onActionMessage", onActionMessage, root);
    parser.addChildToNode("context", context, root);
    RecordXml::writeRoute(parser, root, client);
    return RecordXml::finish(parser);
}

StatusBarData::ImageType StatusBarData::getImageTypeFromString(const std::string& text) {
    if (text == "spinner") return ImageType::Spinner;
    if (text == "pause") return ImageType::Pause;
    return ImageType::None;
}

// Unknown or empty text gives None, so a bar without an actionType element has no action type.
StatusBarData::ActionType StatusBarData::getActionTypeFromString(const std::string& text) {
    if (text == "pause") return ActionType::Pause;
    if (text == "resume") return ActionType::Resume;
    return ActionType::None;
}

std::string StatusBarData::getStringOfImageType(ImageType value) {
    switch (value) {
    case ImageType::Spinner: return "spinner";
    case ImageType::Pause: return "pause";
    default: return "none";
    }
}

// Wider than its reader: a record with Text is written as "text", and reading that XML back gives
// None.
std::string StatusBarData::getStringOfActionType(ActionType value) {
    switch (value) {
    case ActionType::Pause: return "pause";
    case ActionType::Resume: return "resume";
    case ActionType::Text: return "text";
    default: return "none";
    }
}
