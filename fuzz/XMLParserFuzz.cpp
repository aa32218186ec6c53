// Arbitrary bytes through the XML wrapper: parse, query, edit and write back.
#include "utils/XMLParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Feeds one fuzz input to a fresh parser: read-only queries come first, then edits to the root,
// then the tree is written back out. Text the parser rejects ends the run early. Query results are
// not checked, so a run is judged only by whether it crashes or trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An optional first line is a query of its own; the rest is the document.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string query = "//b";
    const size_t eol = text.find('\n');
    // The input "//k", a newline and "<a/>" gives the query "//k" and the document "<a/>". A first
    // line of 80 bytes or more stays in the document.
    if (eol != std::string::npos && eol < 80 && !text.empty() && text[0] == '/') {
        query = text.substr(0, eol);
        text.erase(0, eol + 1);
    }
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(text)) return 0;
    std::string value;
    std::vector<std::string> values;
    int count = 0;
    parser.stringValueForXQuery("/*", value);
    parser.stringValueForXQuery("//*[1]", value);
    parser.nodeExistsXQuery(query);
    parser.stringValueForXQuery(query, value);
    ODNodeList list = parser.getNodeListForXQuery(query, &count);
    // The null test comes before count is used, and the cap of eight keeps a query with many
    // matches quick.
    for (int i = 0; list && i < count && i < 8; ++i) parser.getNodeValueAtIndexFromNodeList(list, i, value);
    parser.stringValueListForXQuery("/*/*", values, &count);
    ODNode root = nullptr;
    if (parser.getRootNode(root)) {
        parser.getNodeTag(root, value);
        parser.getMapFromNode(root);
        parser.getMapOfNode(root);
        parser.getAttrsMapOfNode(root);
        parser.getNodeFirstChildString(root, value);
        parser.addChildToNode("k", text.substr(0, 64), root);
        parser.addAttributeToNode(root, "a", text.substr(0, 16));
    }
    parser.setValueForXQuery("/*", text.substr(0, 32));
    parser.getXMLString(value);
    return 0;
}
