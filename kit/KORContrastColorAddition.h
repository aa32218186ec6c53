// The inverse (contrast) colour of a colour: (1 - red, 1 - green, 1 - blue) of
// its device RGB components, alpha 1. The red component of the inverse is
// stored through the pointer when one is given.
#pragma once

#include "platform/Color.h"

class KORContrastColorAddition {
public:
    // As a generic RGB colour (the CGColor form).
    static k3platform::Color newKORContrastCGColorAndRedComponent(const k3platform::Color& color, float* red);
    // As a device RGB colour.
    static k3platform::Color korContrastNSColorAndRedComponent(const k3platform::Color& color, float* red);
};
