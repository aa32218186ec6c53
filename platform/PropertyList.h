// Property lists (XML or binary), read with libplist. A PropertyList owns the
// parsed tree; PlistNode is a view into it that stays valid while it lives.
#pragma once

#include <cstddef>
#include <string>

namespace k3platform {

class PlistNode {
public:
    PlistNode() = default;
    explicit PlistNode(void* node) : m_node(node) {}

    explicit operator bool() const { return m_node != nullptr; }
    bool isDictionary() const;
    bool isArray() const;
    bool isString() const;

    // The text of a string node (empty for any other node).
    std::string text() const;
    // A dictionary's entry (an empty node when absent or not a dictionary).
    PlistNode entry(const char* key) const;
    // An array's size and elements.
    size_t count() const;
    PlistNode element(size_t index) const;

private:
    void* m_node = nullptr;
};

class PropertyList {
public:
    PropertyList() = default;
    ~PropertyList();
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    // Parses XML or binary property-list bytes; false when they are not one.
    bool parse(const char* data, size_t length);
    bool parse(const std::string& bytes) { return parse(bytes.data(), bytes.size()); }
    bool parseFile(const std::string& path);

    PlistNode root() const { return PlistNode(m_root); }

private:
    void* m_root = nullptr;
};

} // namespace k3platform
