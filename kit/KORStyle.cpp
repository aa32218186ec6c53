/*
 * Fills in the default look and derives the gradient and font from it. The reset methods overwrite
 * whatever was stored, while the getters build a value only if it is missing.
 */
#include "kit/KORStyle.h"

using k3platform::Color;
using k3platform::Font;

KORStyle::KORStyle() {
    hasGradientBackground = true;
    gradientStartColor = Color::device(247.0f / 255.0f, 247.0f / 255.0f, 247.0f / 255.0f, 1.0f);
    gradientEndColor = Color::device(218.0f / 255.0f, 218.0f / 255.0f, 218.0f / 255.0f, 1.0f);
    gradientIsRadial = false;
    gradientAngle = 90.0;
    borderYRadius = 5.0f;
    borderXRadius = 5.0f;
    hasBorder = true;
    borderColor = Color::device(177.0f / 255.0f, 177.0f / 255.0f, 177.0f / 255.0f, 1.0f);
    borderWidth = 1.0;
    fontFace = "Orbel Clean";
    fontHeight = 14.0;
    color = Color::blackColor();
    alternateColor.reset();
    textAlignment = 1;
    hasShadow = false;
    // Has to stay last, since it reads the colours, face and size set above.
    resetAll();
}

void KORStyle::resetAll() {
    resetGradient();
    resetFont();
}

void KORStyle::resetGradient() {
    if (gradientStartColor && gradientEndColor) {
        // The flag follows the colours, so a reset overwrites an owner's own choice.
        hasGradientBackground = true;
        m_gradient = k3platform::Gradient{*gradientStartColor, *gradientEndColor};
    } else {
        hasGradientBackground = false;
        m_gradient.reset();
    }
}

void KORStyle::resetFont() {
    std::optional<Font> named;
    if (fontFace) named = Font::named(*fontFace, fontHeight);
    // An unknown or absent face falls back to the system font at the same height.
    m_font = named ? *named : Font::systemFont(fontHeight);
}

std::optional<k3platform::Gradient> KORStyle::gradient() {
    if (!m_gradient && gradientStartColor && gradientEndColor) resetGradient();
    return m_gradient;
}

std::optional<Font> KORStyle::font() {
    // With no face set, a cleared font stays cleared here, whereas resetFont would supply the
    // system font.
    if (!m_font && fontFace) resetFont();
    return m_font;
}
