/*
 * Reads the dock badge record from XML and writes it back under the same element names.
 */
#include "dialogs/DockData.h"

#include "dialogs/RecordXml.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

DockData::DockData(const std::string& xml) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) return;
    // The fields are read even under another root, so callers test readable before using them.
    readable = RecordXml::hasRoot(parser, "Dock");

    showCount = RecordXml::isTrue(RecordXml::text(parser, "/Dock/showCount"));
    // The count is read whether or not showCount is set.
    count = StringUtils::NativeStringToInt(RecordXml::text(parser, "/Dock/count"));
}

std::string DockData::toXmlString() const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!RecordXml::startDocument(parser, "Dock", root)) return "";

    parser.addChildToNode("showCount", RecordXml::boolText(showCount), root);
    parser.addChildToNode("count", StringUtils::IntToNativeString(count), root);
    return RecordXml::finish(parser);
}
