/*
 * Both public calls share one computation and differ only in the colour space put on the result.
 */
#include "kit/KORContrastColorAddition.h"

using k3platform::Color;
using k3platform::ColorSpace;

namespace {
Color inverse(const Color& color, ColorSpace space, float* red) {
    const Color d = color.inDeviceRGB();
    // The input's alpha is dropped: red 0.2 at alpha 0.5 gives red 0.8 at alpha 1.
    const Color out{space, 1.0f - d.red, 1.0f - d.green, 1.0f - d.blue, 1.0f};
    if (red) *red = out.red;
    return out;
}
} // namespace

Color KORContrastColorAddition::newKORContrastCGColorAndRedComponent(const Color& color, float* red) {
    return inverse(color, ColorSpace::GenericRGB, red);
}

Color KORContrastColorAddition::korContrastNSColorAndRedComponent(const Color& color, float* red) {
    return inverse(color, ColorSpace::DeviceRGB, red);
}
