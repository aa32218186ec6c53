// A pinned-tab record (XML root "PinData"); complete, though nothing in the
// module creates or reads one yet.
#pragma once

#include <string>

class PinData {
public:
    enum class PinType : int { None = 0, Error = 1 };

    PinData() = default;
    // A parsed document without "index" gives 0; only text that does not
    // parse keeps -1.
    explicit PinData(const std::string& xml);

    // "" when the document cannot be created.
    std::string toXmlString() const;

    static PinType getPinTypeFromString(const std::string& text);
    static std::string getStringOfPinType(PinType value);

    PinType type = PinType::None;
    int index = -1;
};
