/*
 * Builds the XML documents of the analytics records. Both toXMLString methods fill a parser's tree
 * from the record's fields and give up with false when a field cannot be added.
 */
#include "core/TRKEvent.h"

#include "utils/XMLParser.h"

namespace Analytics {

bool TRKEvent::addEventAttribute(const char* name, const char* value) {
    // Checked before the pair is built, since constructing a std::string from a null pointer is
    // undefined.
    if (!name || !value) return false;
    params.emplace_back(name, value);
    return true;
}

bool TRKEvent::toXMLString(std::string& out) const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!parser.initWithXMLString("<event/>") || !parser.getRootNode(root) || !root) return false;
    if (!parser.addChildToNode("eventCode", eventCode, root)) return false;
    // These fields are left out when empty, while eventCode is written even then. The table holds
    // pointers, so no text is copied.
    const std::pair<const char*, const std::string*> optional[] = {
        {"eventSubCode", &eventSubCode}, {"userGuid", &userGuid},
        {"eventReqActionCode", &eventReqActionCode}, {"userTID", &userTID}, {"blob", &blob}};
    for (const auto& [name, value] : optional)
        if (!value->empty() && !parser.addChildToNode(name, *value, root)) return false;
    // The container is added even when there are no attributes to put into it.
    ODNode paramData = nullptr;
    if (!parser.addChildToNode("eventParamData", "", root, paramData)) return false;
    bool last = true;
    for (const auto& [name, value] : params) {
        ODNode param = nullptr;
        // The name is set only if the element was created, as param has no node before that.
        last = parser.addChildToNode("eventParam", value, paramData, param) &&
               parser.addAttributeToNode(param, "name", name);
    }
    if (!last) return false;
    return parser.getXMLString(out);
}

bool ClientAppDescriptor::toXMLString(std::string& out) const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!parser.initWithXMLString("<ClientAppDescriptor/>") || !parser.getRootNode(root) || !root)
        return false;
    // Unlike the event's optional fields, all three are written even when empty.
    if (!parser.addChildToNode("clientAppName", clientAppName, root) ||
        !parser.addChildToNode("clientAppVersion", clientAppVersion, root) ||
        !parser.addChildToNode("trkPrefix", trkPrefix, root))
        return false;
    return parser.getXMLString(out);
}

} // namespace Analytics
