// Colours from hexadecimal text: "#RRGGBB" or "RRGGBB" gives that sRGB colour;
// any other length gives black.
#pragma once

#include "platform/Color.h"

#include <string>

class KORColor {
public:
    static k3platform::Color colorWithHexValue(const std::string& hex);
};
