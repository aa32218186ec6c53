// Text measurement with the fixed metrics of the platform layer.
#pragma once

#include "platform/Font.h"
#include "platform/Geometry.h"

#include <string>

class KORUtils {
public:
    // The size of the text drawn on one line (line breaks start new lines) in that font.
    static k3platform::Size sizeRequiredForTextGivenString(const std::string& text, const k3platform::Font& font);
    // The height of the text laid out in a container of that width and unbounded
    // height, with a line fragment padding of 10.
    static double heightForStringDrawing(const std::string& text, const k3platform::Font& font, double width);
};
