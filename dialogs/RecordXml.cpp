#include "dialogs/RecordXml.h"

#include <cctype>
#include <climits>

namespace RecordXml {

std::string text(BrennUtils::XMLParser& parser, const std::string& path) {
    std::string out;
    parser.stringValueForXQuery(path, out);
    return out;
}

void readInto(BrennUtils::XMLParser& parser, const std::string& path, std::string& field) {
    parser.stringValueForXQuery(path, field);
}

bool isTrue(const std::string& text) { return text == "true"; }

int toInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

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
    ok = parser.addChildToNode("version", route.version, node) && ok;
    ok = parser.addChildToNode("instanceId", route.instanceId, node) && ok;
    return ok;
}

bool startDocument(BrennUtils::XMLParser& parser, const std::string& rootName, ODNode& root) {
    root = nullptr;
    return parser.initWithXMLString("<" + rootName + "/>") && parser.getRootNode(root) && root;
}

std::string finish(BrennUtils::XMLParser& parser) {
    std::string out;
    if (!parser.getXMLString(out)) return "";
    return out;
}

} // namespace RecordXml
