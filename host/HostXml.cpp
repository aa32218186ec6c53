/*
 * Parses a payload once with libxml2 and answers lookups by walking the tree depth first from the
 * root. Matches are copied into XmlElement values, so no result refers to the tree, which the
 * destructor frees. Empty or unparsable text leaves m_doc null, and each query then gives an empty
 * result.
 */
#include "host/HostXml.h"
#include "utils/XMLEscape.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace k3host {
namespace {
xmlDocPtr doc(void* p) { return static_cast<xmlDocPtr>(p); }

// Text the library allocated, freed however the copy of it ends.
struct FreeText {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using Text = std::unique_ptr<xmlChar, FreeText>;

XmlElement describe(xmlNodePtr node) {
    XmlElement e;
    e.name = reinterpret_cast<const char*>(node->name);
    // The content gathers the text of nested elements too: <a>x<b>y</b></a> gives "xy" for a. A
    // null result leaves the text empty.
    if (const Text content{xmlNodeGetContent(node)}) e.text = reinterpret_cast<const char*>(content.get());
    // The properties list belongs to element nodes only, so callers must filter by node type
    // first.
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        // An attribute with an empty value can come back as null, which is stored as "". The key
        // is the name without its namespace prefix.
        const Text value{xmlNodeListGetString(node->doc, a->children, 1)};
        e.attributes[reinterpret_cast<const char*>(a->name)] = value ? reinterpret_cast<const char*>(value.get()) : "";
    }
    return e;
}

// Appends matches in document order, an outer element before a match nested in it. With firstOnly,
// out must be empty on entry, since a non-empty out is what tells the outer levels of the
// recursion to stop.
void collect(xmlNodePtr node, const std::string& name, std::vector<XmlElement>& out, bool firstOnly) {
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (name == reinterpret_cast<const char*>(n->name)) {
            out.push_back(describe(n));
            if (firstOnly) return;
        }
        collect(n->children, name, out, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}
// Finds the first match like collect, but hands back the node itself, so that the caller can go on
// searching beneath it.
void collectNodes(xmlNodePtr node, const std::string& name, std::vector<xmlNodePtr>& out) {
    for (xmlNodePtr n = node; n && out.empty(); n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (name == reinterpret_cast<const char*>(n->name)) out.push_back(n);
        else collectNodes(n->children, name, out);
    }
}
} // namespace

HostXml::HostXml(const std::string& text) {
    if (text.empty()) return;
    // NOCDATA turns CDATA sections into plain text nodes, and the two NO flags for errors and
    // warnings keep libxml2 from printing about bad input.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    m_doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "payload.xml", "UTF-8", options);
    // A document without a root counts as unparsed, which lets the other methods use the root
    // without checking it.
    if (m_doc && !xmlDocGetRootElement(doc(m_doc))) {
        xmlFreeDoc(doc(m_doc));
        m_doc = nullptr;
    }
}

HostXml::~HostXml() {
    if (m_doc) xmlFreeDoc(doc(m_doc));
}

std::string HostXml::rootName() const {
    if (!m_doc) return "";
    return reinterpret_cast<const char*>(xmlDocGetRootElement(doc(m_doc))->name);
}

// A missing element and an empty one both give ""; has() tells them apart.
std::string HostXml::text(const std::string& name) const {
    if (!m_doc) return "";
    std::vector<XmlElement> found;
    collect(xmlDocGetRootElement(doc(m_doc)), name, found, true);
    return found.empty() ? "" : found.front().text;
}

// Only the first parent is searched: in <r><p/><p><c>1</c></p></r>, asking for p and c gives "".
// The search starts at the parent's children, so the parent never matches as its own child.
std::string HostXml::text(const std::string& parent, const std::string& child) const {
    if (!m_doc) return "";
    std::vector<xmlNodePtr> parents;
    std::vector<XmlElement> found;
    collectNodes(xmlDocGetRootElement(doc(m_doc)), parent, parents);
    if (parents.empty()) return "";
    collect(parents.front()->children, child, found, true);
    return found.empty() ? "" : found.front().text;
}

bool HostXml::has(const std::string& name) const {
    if (!m_doc) return false;
    std::vector<XmlElement> found;
    collect(xmlDocGetRootElement(doc(m_doc)), name, found, true);
    return !found.empty();
}

std::vector<XmlElement> HostXml::all(const std::string& name) const {
    std::vector<XmlElement> found;
    if (m_doc) collect(xmlDocGetRootElement(doc(m_doc)), name, found, false);
    return found;
}

std::vector<XmlElement> HostXml::children() const {
    std::vector<XmlElement> out;
    if (!m_doc) return out;
    for (xmlNodePtr n = xmlDocGetRootElement(doc(m_doc))->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) out.push_back(describe(n));
    return out;
}

std::string HostXml::escape(const std::string& text) { return BrennUtils::EscapeXMLText(text); }

// Only the text is escaped; the name goes in as given and must already be a valid element name.
std::string HostXml::element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + escape(text) + "</" + name + ">";
}

} // namespace k3host
