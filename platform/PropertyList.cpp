/*
 * Parses property-list bytes with libplist and reads the tree through PlistNode, which holds a
 * bare pointer. A lookup that misses returns an empty node, and queries on that answer false,
 * empty or zero, so lookups can be chained without checks between them.
 */
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace k3platform {

bool PlistNode::isDictionary() const {
    return m_node && plist_get_node_type(m_node) == PLIST_DICT;
}

bool PlistNode::isArray() const { return m_node && plist_get_node_type(m_node) == PLIST_ARRAY; }

bool PlistNode::isString() const { return m_node && plist_get_node_type(m_node) == PLIST_STRING; }

std::string PlistNode::text() const {
    if (!isString()) return {};
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(m_node, &length);
    return value ? std::string(value, size_t(length)) : std::string();
}

PlistNode PlistNode::entry(const char* key) const {
    if (!isDictionary() || !key) return PlistNode();
    return PlistNode(plist_dict_get_item(m_node, key));
}

size_t PlistNode::count() const { return isArray() ? plist_array_get_size(m_node) : 0; }

PlistNode PlistNode::element(size_t index) const {
    // count is 0 for anything but an array, so this covers both type and range.
    if (index >= count()) return PlistNode();
    return PlistNode(plist_array_get_item(m_node, uint32_t(index)));
}

PropertyList::~PropertyList() {
    if (m_root) plist_free(m_root);
}

bool PropertyList::parse(const char* data, size_t length) {
    // The old tree is freed even when the new bytes are then refused, so nodes taken from it end
    // here.
    if (m_root) {
        plist_free(m_root);
        m_root = nullptr;
    }
    // libplist takes a 32-bit length; a larger one would be cut off by the cast.
    if (!data || length == 0 || length > UINT32_MAX) return false;
    plist_t root = nullptr;
    plist_from_memory(data, uint32_t(length), &root);
    m_root = root;
    return m_root != nullptr;
}

bool PropertyList::parseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(bytes);
}

} // namespace k3platform
