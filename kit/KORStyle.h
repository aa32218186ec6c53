// How a styled control is drawn: background gradient, title font and colours,
// border and shadow. The gradient and the font are derived values: resetAll
// makes them from the colours, face and size, and their getters make them
// again on demand when they were cleared. Setting a colour, the face or the
// size alone rebuilds nothing.
#pragma once

#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/Graphics.h"
#include "platform/Object.h"

#include <cstdint>
#include <optional>
#include <string>

class KORStyle : public k3platform::Object {
public:
    KORStyle();
    std::string className() const override { return "KORStyle"; }

    void resetAll();
    void resetGradient();
    void resetFont();

    // Lazy: made from the two gradient colours when none is stored and both are set.
    std::optional<k3platform::Gradient> gradient();
    void setGradient(std::optional<k3platform::Gradient> g) { m_gradient = std::move(g); }
    // Lazy: made from the face and size when none is stored and a face is set.
    std::optional<k3platform::Font> font();
    void setFont(std::optional<k3platform::Font> f) { m_font = std::move(f); }

    bool hasGradientBackground = true;
    std::optional<k3platform::Color> gradientStartColor;
    std::optional<k3platform::Color> gradientEndColor;
    bool gradientIsRadial = false;
    double gradientAngle = 90.0;
    std::optional<std::string> fontFace;
    double fontHeight = 14.0;
    std::optional<k3platform::Color> color;
    std::optional<k3platform::Color> alternateColor;
    int64_t textAlignment = 1;  // stored only
    bool hasBorder = true;
    bool hasRoundBorder = false;
    float borderXRadius = 5.0f;
    float borderYRadius = 5.0f;
    bool hasShadow = false;
    std::optional<k3platform::Shadow> shadow;  // made by the first bezel drawing that needs it
    std::optional<k3platform::Color> borderColor;
    double borderWidth = 1.0;
    bool containsBubblePointer = false;  // stored only
    int32_t arrowPointerEdge = 0;        // stored only

private:
    std::optional<k3platform::Gradient> m_gradient;
    std::optional<k3platform::Font> m_font;
};
