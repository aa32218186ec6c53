/*
 * Converts the status icon's record between its XML text and its fields. The constructor parses
 * the text and maps each element to a field, and toXmlString writes the same three elements back.
 * The two icon type functions are each other's inverse for the six named types, so a type survives
 * a round trip.
 */
#include "dialogs/NotificationIconData.h"

#include "dialogs/RecordXml.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

using RecordXml::text;
using IconType = NotificationIconData::NotificationIconType;

NotificationIconData::NotificationIconData(const std::string& xml) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) return;
    readable = RecordXml::hasRoot(parser, "NotificationIconData");

    // These reads run even when the root has another name. The paths then match nothing, so the
    // type becomes Normal and showCount false, and readable is what tells the caller.
    iconType = getIconTypeFromString(text(parser, "/NotificationIconData/iconType"));
    showCount = RecordXml::isTrue(text(parser, "/NotificationIconData/showCount"));
    count = StringUtils::NativeStringToInt(text(parser, "/NotificationIconData/count"));
}

std::string NotificationIconData::toXmlString() const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!RecordXml::startDocument(parser, "NotificationIconData", root)) return "";

    parser.addChildToNode("iconType", getStringOfIconType(iconType), root);
    parser.addChildToNode("showCount", RecordXml::boolText(showCount), root);
    parser.addChildToNode("count", StringUtils::IntToNativeString(count), root);
    return RecordXml::finish(parser);
}

// The match is exact, case included: "badge" gives Badge, while "Badge" falls through to Normal.
IconType NotificationIconData::getIconTypeFromString(const std::string& text) {
    if (text == "sync") return IconType::Sync;
    if (text == "syncerror") return IconType::SyncError;
    if (text == "badge") return IconType::Badge;
    if (text == "syncpaused") return IconType::SyncPaused;
    if (text == "offline") return IconType::Offline;
    return IconType::Normal;
}

// A new type needs a case here and a line in the function above; otherwise it is written as
// "normal".
std::string NotificationIconData::getStringOfIconType(IconType value) {
    switch (value) {
    case IconType::Sync: return "sync";
    case IconType::SyncError: return "syncerror";
    case IconType::Badge: return "badge";
    case IconType::SyncPaused: return "syncpaused";
    case IconType::Offline: return "offline";
    default: return "normal";
    }
}
