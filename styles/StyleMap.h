// Values looked up under a fixed key prefix and suffix.
#pragma once

#include <map>
#include <string>

class StyleMap : public std::map<std::string, std::string> {
public:
    StyleMap(const char* prefix, const char* suffix);

    // The value stored under prefix + key + suffix, or null.
    const std::string* GetValue(const std::string& key) const;

private:
    std::string m_prefix;
    std::string m_suffix;
};
