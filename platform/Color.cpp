/*
 * Formats a colour as the name of its space followed by red, green, blue and alpha in parentheses;
 * a value outside the four spaces prints as sRGB.
 */
#include "platform/Color.h"

#include "platform/Geometry.h"

namespace k3platform {

std::string Color::toString() const {
    const char* name = "sRGB";
    switch (space) {
    case ColorSpace::SRGB: name = "sRGB"; break;
    case ColorSpace::DeviceRGB: name = "deviceRGB"; break;
    case ColorSpace::GenericRGB: name = "genericRGB"; break;
    case ColorSpace::CalibratedRGB: name = "calibratedRGB"; break;
    }
    return std::string(name) + "(" + formatNumber(red) + " " + formatNumber(green) + " " + formatNumber(blue) + " " +
           formatNumber(alpha) + ")";
}

} // namespace k3platform
