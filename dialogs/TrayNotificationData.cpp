/*
 * Converts a tray notification record between XML and fields. The constructor parses the text,
 * sets readable from the root's name and then fills the fields. toXmlString writes them under the
 * same element names and adds the route last, so its output can be read back by the constructor.
 */
#include "dialogs/TrayNotificationData.h"

#include <algorithm>
#include <cctype>

#include "dialogs/RecordXml.h"
#include "utils/XMLParser.h"

using RecordXml::text;

namespace {

// Takes its argument by value because it lowers the case in place. The lambda's unsigned char
// matters: std::tolower is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool isTrueAnyCase(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value == "true";
}

} // namespace

TrayNotificationData::TrayNotificationData(const std::string& xml) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) return;
    readable = RecordXml::hasRoot(parser, "TrayNotificationData");

    iconType = getIconTypeFromString(text(parser, "/TrayNotificationData/iconType"));
    message = text(parser, "/TrayNotificationData/message");
    title = text(parser, "/TrayNotificationData/title");
    notificationID = text(parser, "/TrayNotificationData/notificationID");
    // Accepts any case, so "True" counts as true here, whereas contextHasLocalizationInfo below
    // needs the exact "true".
    activityRequired = isTrueAnyCase(text(parser, "/TrayNotificationData/activityRequired"));
    onActionMessage = text(parser, "/TrayNotificationData/onActionMessage");
    context = text(parser, "/TrayNotificationData/context");
    // Looks for the route at any depth, so it is found wherever the sender placed it in the
    // record.
    RecordXml::readRoute(parser, client);
    contextHasLocalizationInfo =
        RecordXml::isTrue(text(parser, "/TrayNotificationData/contextHasLocalizationInfo"));
}

std::string TrayNotificationData::toXmlString() const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    // Without a root there is nothing to append to, so the caller gets empty text.
    if (!RecordXml::startDocument(parser, "TrayNotificationData", root)) return "";

    parser.addChildToNode("iconType", getStringOfIconType(iconType), root);
    parser.addChildToNode("title", title, root);
    parser.addChildToNode("message", message, root);
    parser.addChildToNode("notificationID", notificationID, root);
    parser.addChildToNode("activityRequired", RecordXml::boolText(activityRequired), root);
    parser.addChildToNode("onActionMessage", onActionMessage, root);
    parser.addChildToNode("context", context, root);
    parser.addChildToNode("contextHasLocalizationInfo",
                          RecordXml::boolText(contextHasLocalizationInfo), root);
    RecordXml::writeRoute(parser, root, client);
    return RecordXml::finish(parser);
}

// Unknown or empty text becomes Info, so a record without an iconType element still has a usable
// icon type.
TrayNotificationData::NotificationIconType
TrayNotificationData::getIconTypeFromString(const std::string& text) {
    if (text == "warning") return NotificationIconType::Warning;
    if (text == "error") return NotificationIconType::Error;
    if (text == "app") return NotificationIconType::App;
    return NotificationIconType::Info;
}

// Info has no case of its own and is written by the default branch, as is any value outside the
// enumeration.
std::string TrayNotificationData::getStringOfIconType(NotificationIconType value) {
    switch (value) {
    case NotificationIconType::Warning: return "warning";
    case NotificationIconType::Error: return "error";
    case NotificationIconType::App: return "app";
    default: return "info";
    }
}
