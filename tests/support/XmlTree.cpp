/*
 * Parses XML text into a libxml2 tree and flattens it depth first, each call appending to the same
 * string. describe owns the document and frees it once the recursion in describeNode has ended.
 */
#include "support/XmlTree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace XmlTree {
namespace {

void describeNode(xmlNodePtr node, std::string& out) {
    out += reinterpret_cast<const char*>(node->name);
    bool hasElements = false;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) hasElements = true;
    // Text beside child elements is dropped: an a holding the text x and a child b with text 1
    // gives a(b=1).
    if (!hasElements) {
        // xmlNodeGetContent returns a new copy, hence the xmlFree below. An empty element ends as
        // its name and "=".
        xmlChar* text = xmlNodeGetContent(node);
        out += "=";
        if (text) out += reinterpret_cast<const char*>(text);
        xmlFree(text);
        return;
    }
    out += "(";
    bool first = true;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (!first) out += ",";
        first = false;
        describeNode(child, out);
    }
    out += ")";
}

} // namespace

std::string describe(const std::string& xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR |
                                      XML_PARSE_NOWARNING);
    if (!doc) return "<unparsable>";
    std::string out;
    if (xmlNodePtr root = xmlDocGetRootElement(doc)) describeNode(root, out);
    xmlFreeDoc(doc);
    return out;
}

} // namespace XmlTree
