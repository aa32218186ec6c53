// Colours as the window system keeps them: a colour space and 32-bit float
// components. Conversion between the RGB spaces keeps the components as they
// are (no colour management), so a test sees exactly the numbers the code set.
#pragma once

#include <string>

namespace k3platform {

enum class ColorSpace { SRGB, DeviceRGB, GenericRGB, CalibratedRGB };

struct Color {
    ColorSpace space = ColorSpace::SRGB;
    float red = 0, green = 0, blue = 0, alpha = 1;

    static Color srgb(float r, float g, float b, float a = 1.0f) { return {ColorSpace::SRGB, r, g, b, a}; }
    static Color device(float r, float g, float b, float a = 1.0f) { return {ColorSpace::DeviceRGB, r, g, b, a}; }
    static Color generic(float r, float g, float b, float a = 1.0f) { return {ColorSpace::GenericRGB, r, g, b, a}; }
    static Color calibrated(float r, float g, float b, float a = 1.0f) {
        return {ColorSpace::CalibratedRGB, r, g, b, a};
    }

    // The named system colours (calibrated, as the system's constants are).
    static Color blackColor() { return calibrated(0, 0, 0); }
    static Color whiteColor() { return calibrated(1, 1, 1); }
    static Color grayColor() { return calibrated(0.5f, 0.5f, 0.5f); }
    static Color lightGrayColor() { return calibrated(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f); }
    static Color orangeColor() { return calibrated(1, 0.5f, 0); }
    static Color blueColor() { return calibrated(0, 0, 1); }
    static Color clearColor() { return calibrated(0, 0, 0, 0); }

    Color inSpace(ColorSpace s) const { return {s, red, green, blue, alpha}; }
    Color inDeviceRGB() const { return inSpace(ColorSpace::DeviceRGB); }

    bool operator==(const Color&) const = default;
    // "sRGB(1 0.5 0 1)", for dumps and test messages.
    std::string toString() const;
};

} // namespace k3platform
