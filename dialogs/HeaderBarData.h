// A header-bar record (XML root "HeaderBar"); complete, though nothing in the
// module creates or reads one yet.
#pragma once

#include <map>
#include <string>

class HeaderBarData {
public:
    HeaderBarData() = default;
    // Text that does not parse leaves the defaults; a missing element reads as empty text.
    explicit HeaderBarData(const std::string& xml);

    // Writes every child of `data` (ascending key order) and then the known
    // fields, so a record that was read carries its known elements twice.
    std::string toXmlString() const;

    // The text of a child element read from the document; "" when absent.
    const std::string& getData(const std::string& key) const;
    bool hasActionReceiver() const { return !getData("actionMessage").empty(); }

    std::string progress;
    bool showButton = false;
    std::string buttonText;
    int headerBarState = 0;  // 0 to 3
    std::map<std::string, std::string> data;  // every child of the root, first of a name wins
    bool glowIcon = false;
    int color = 0;
};
