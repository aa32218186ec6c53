// The entries of one style section: unique keys in ascending (byte-wise for
// text) order.
#pragma once

#include <map>
#include <string>

template <class Key, class Value>
class KeyValueMap : public std::map<Key, Value> {
public:
    using std::map<Key, Value>::map;
};

using StyleSection = KeyValueMap<std::string, std::string>;
