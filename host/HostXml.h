// The little XML the host side needs: read a payload, find elements by name,
// escape a value. libxml2 with no DTD loading, no entity substitution and no
// network, since payloads come from the module.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace k3host {

struct XmlElement {
    std::string name;
    std::string text;  // the element's text content, children included
    std::map<std::string, std::string> attributes;
};

class HostXml {
public:
    explicit HostXml(const std::string& text);
    ~HostXml();
    HostXml(const HostXml&) = delete;
    HostXml& operator=(const HostXml&) = delete;

    bool ok() const { return m_doc != nullptr; }
    std::string rootName() const;
    // Text of the first element with that name anywhere in the document; "" when none.
    std::string text(const std::string& name) const;
    // Text of the first element `child` inside the first element `parent`.
    std::string text(const std::string& parent, const std::string& child) const;
    bool has(const std::string& name) const;
    // Every element with that name, in document order.
    std::vector<XmlElement> all(const std::string& name) const;
    // The root's child elements, in order.
    std::vector<XmlElement> children() const;

    static std::string escape(const std::string& text);
    // "<name>escaped text</name>"
    static std::string element(const std::string& name, const std::string& text);

private:
    void* m_doc = nullptr;
};

} // namespace k3host
