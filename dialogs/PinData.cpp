/*
 * Converts a pin record between XML and its two fields, with each element written by toXmlString
 * read back by the constructor from the same path.
 */
#include "dialogs/PinData.h"

#include "dialogs/RecordXml.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

PinData::PinData(const std::string& xml) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) return;

    type = getPinTypeFromString(RecordXml::text(parser, "/PinData/type"));
    index = StringUtils::NativeStringToInt(RecordXml::text(parser, "/PinData/index"));
}

std::string PinData::toXmlString() const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!RecordXml::startDocument(parser, "PinData", root)) return "";

    parser.addChildToNode("type", getStringOfPinType(type), root);
    parser.addChildToNode("index", StringUtils::IntToNativeString(index), root);
    return RecordXml::finish(parser);
}

// Every text other than the exact "error" gives None, including empty text from a missing element.
PinData::PinType PinData::getPinTypeFromString(const std::string& text) {
    return text == "error" ? PinType::Error : PinType::None;
}

std::string PinData::getStringOfPinType(PinType value) {
    return value == PinType::Error ? "error" : "none";
}
