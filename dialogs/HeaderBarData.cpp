/*
 * Moves a header-bar record between XML and typed fields: the constructor reads fixed paths under
 * the root, and toXmlString writes the same element names back. The raw children are kept beside
 * the fields in a map, which getData searches.
 */
#include "dialogs/HeaderBarData.h"

#include "dialogs/RecordXml.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

using RecordXml::text;

HeaderBarData::HeaderBarData(const std::string& xml) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) return;

    ODNode root = nullptr;
    if (parser.getRootNode(root) && root) data = parser.getMapFromNode(root);

    progress = text(parser, "/HeaderBar/progress");
    showButton = RecordXml::isTrue(text(parser, "/HeaderBar/showButton"));
    buttonText = text(parser, "/HeaderBar/buttonText");
    glowIcon = RecordXml::isTrue(text(parser, "/HeaderBar/glowIcon"));
    color = StringUtils::NativeStringToInt(text(parser, "/HeaderBar/color"));
    const std::string state = text(parser, "/HeaderBar/headerBarState");
    // Just the exact texts 1, 2 and 3 count: "2" gives '2' - '0' = 2, while "12", "0" or a missing
    // element gives 0.
    headerBarState = (state == "1" || state == "2" || state == "3") ? state[0] - '0' : 0;
}

std::string HeaderBarData::toXmlString() const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!RecordXml::startDocument(parser, "HeaderBar", root)) return "";

    if (!data.empty()) parser.addMapToNode(root, data);
    parser.addChildToNode("progress", progress, root);
    parser.addChildToNode("showButton", RecordXml::boolText(showButton), root);
    parser.addChildToNode("buttonText", buttonText, root);
    parser.addChildToNode("glowIcon", RecordXml::boolText(glowIcon), root);
    parser.addChildToNode("color", StringUtils::IntToNativeString(color), root);
    // The field is public and can hold any int, so it is checked again here: 5 or -1 is written as
    // 0.
    const int state = (headerBarState >= 0 && headerBarState <= 3) ? headerBarState : 0;
    parser.addChildToNode("headerBarState", StringUtils::IntToNativeString(state), root);
    return RecordXml::finish(parser);
}

const std::string& HeaderBarData::getData(const std::string& key) const {
    // The result is a reference, so the empty text for an absent key must outlive the call.
    static const std::string empty;
    auto it = data.find(key);
    return it == data.end() ? empty : it->second;
}
