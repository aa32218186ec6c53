/*
 * Looks keys up wrapped in a fixed prefix and suffix; a null one counts as empty.
 */
#include "styles/StyleMap.h"

StyleMap::StyleMap(const char* prefix, const char* suffix) {
    if (prefix) m_prefix = prefix;
    if (suffix) m_suffix = suffix;
}

const std::string* StyleMap::GetValue(const std::string& key) const {
    auto found = find(m_prefix + key + m_suffix);
    return found == end() ? nullptr : &found->second;
}
