// The dock-tile badge (XML root "Dock").
#pragma once

#include <string>

class DockData {
public:
    DockData() = default;
    // Every field of a parsed document is set from its element, so a
    // well-formed document without "showCount" clears it; only text that
    // does not parse keeps the default true.
    explicit DockData(const std::string& xml);

    // "" when the document cannot be created.
    std::string toXmlString() const;

    bool showCount = true;
    int count = 0;  // the badge label when showCount is set
    // The payload parsed and its root is "Dock": the record was read from it.
    bool readable = false;
};
