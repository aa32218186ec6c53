// A view that fills itself with its colour, optionally as a rounded rectangle.
// Made in code it starts with a light grey and radii of 5; loaded from a nib it
// keeps the nib's values (no colour, square, radii 0) until its owner sets them.
#pragma once

#include "platform/Color.h"
#include "platform/View.h"

#include <optional>

class KORColoredView : public k3platform::View {
public:
    explicit KORColoredView(k3platform::Rect frame = {});
    // As a nib leaves it: no colour, no rounding, radii 0.
    static std::shared_ptr<KORColoredView> fromNib(k3platform::Rect frame);

    std::optional<k3platform::Color> backgroundColor;
    bool isRoundedRectBackground = false;
    float xRadius = 5.0f;
    float yRadius = 5.0f;

    // With a rounded background the whole bounds are filled, else only the
    // dirty rectangle; without a colour nothing is drawn.
    void drawRect(k3platform::GraphicsContext& ctx, const k3platform::Rect& dirty) override;
    std::string dumpAttributes() const override;
};
