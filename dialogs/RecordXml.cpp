/*
 * Small steps from which the record classes build their XML reading and writing. A reader parses
 * the text itself, then calls hasRoot and the text functions on the parser. A writer calls
 * startDocument, appends children to the root it gets, and ends with finish.
 */
#include "dialogs/RecordXml.h"

#include "core/Log.h"

namespace RecordXml {

bool hasRoot(BrennUtils::XMLParser& parser, const std::string& rootName) {
    ODNode root = nullptr;
    std::string name;
    // The order matters: the tag is asked for only once a root node is known to exist.
    return parser.getRootNode(root) && root && parser.getNodeTag(root, name) && name == rootName;
}

void logUnusablePayload(const char* handler, const char* rootName) {
    K3Log(kK3Warning, "MessageHandler", "%s ignored: its payload is not a well-formed %s record", handler, rootName);
}

std::string text(BrennUtils::XMLParser& parser, const std::string& path) {
    std::string out;
    parser.stringValueForXQuery(path, out);
    return out;
}

void readInto(BrennUtils::XMLParser& parser, const std::string& path, std::string& field) {
    parser.stringValueForXQuery(path, field);
}

bool isTrue(const std::string& text) { return text == "true"; }

std::string boolText(bool value) { return value ? "true" : "false"; }

void readRoute(BrennUtils::XMLParser& parser, ActionReceiverClientInfo& route) {
    readInto(parser, "//ActionReceiverClientInfo/id", route.id);
    readInto(parser, "//ActionReceiverClientInfo/version", route.version);
    readInto(parser, "//ActionReceiverClientInfo/instanceId", route.instanceId);
}

bool writeRoute(BrennUtils::XMLParser& parser, ODNode parent, const ActionReceiverClientInfo& route) {
    ODNode node = nullptr;
    if (!parser.addChildToNode("ActionReceiverClientInfo", "", parent, node)) return false;
    bool ok = parser.addChildToNode("id", route.id, node);
    // The call stands before "&& ok" so that a failed child does not keep the later ones from
    // being written; the result still reports the failure.
    ok = parser.addChildToNode("version", route.version, node) && ok;
    ok = parser.addChildToNode("instanceId", route.instanceId, node) && ok;
    return ok;
}

bool startDocument(BrennUtils::XMLParser& parser, const std::string& rootName, ODNode& root) {
    // Cleared first, so a failed parse leaves the caller with a null root.
    root = nullptr;
    return parser.initWithXMLString("<" + rootName + "/>") && parser.getRootNode(root) && root;
}

std::string finish(BrennUtils::XMLParser& parser) {
    std::string out;
    if (!parser.getXMLString(out)) return "";
    return out;
}

} // namespace RecordXml
