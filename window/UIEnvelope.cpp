/*
 * Builds small XML texts through the parser's tree rather than by joining strings, so child values
 * are added as nodes.
 */
#include "window/UIEnvelope.h"

#include "utils/XMLParser.h"

namespace UIEnvelope {

std::string wrap(bool withGuid, const std::string& guid, const std::string& xmlData) {
    BrennUtils::XMLParser envelope;
    ODNode root = nullptr;
    std::string out;
    // The caller gets a well-formed empty envelope even when the tree cannot be set up.
    if (!envelope.initWithXMLString("<xmldata/>") || !envelope.getRootNode(root)) return "<xmldata/>";
    if (withGuid) envelope.addChildToNode("guid", guid, root);
    // The moved root belongs to the envelope from then on, so the payload's parser may go first.
    if (!xmlData.empty()) {
        BrennUtils::XMLParser payload;
        ODNode payloadRoot = nullptr;
        // A payload that does not parse is left out and the envelope is still returned, with the
        // guid if one was asked for.
        if (payload.initWithXMLString(xmlData) && payload.getRootNode(payloadRoot)) {
            envelope.addChildToNode(payloadRoot, root);
        }
    }
    envelope.getXMLString(out);
    return out;
}

std::string element(const std::string& root, const std::vector<std::pair<std::string, std::string>>& children) {
    BrennUtils::XMLParser doc;
    ODNode node = nullptr;
    std::string out;
    // The root name is pasted in as markup, so it must be a valid element name; otherwise the
    // result is empty. Root "a" with the pair "b", "1" gives an a element holding b with the text
    // 1.
    if (!doc.initWithXMLString("<" + root + "/>") || !doc.getRootNode(node)) return out;
    for (const auto& [name, value] : children) doc.addChildToNode(name, value, node);
    doc.getXMLString(out);
    return out;
}

} // namespace UIEnvelope
