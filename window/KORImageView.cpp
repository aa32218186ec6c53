/*
 * Each draw asks for the appearance again, renames the image to suit it and adjusts the button
 * cell's colour before the base class paints, so a changed appearance shows at the next draw.
 */
#include "window/KORImageView.h"

#include "kit/KORStyle.h"
#include "kit/KORStyledButtonCell.h"
#include "platform/Application.h"
#include "platform/Image.h"
#include "window/RQProcessInfoAdditions.h"

using namespace k3platform;

bool KORImageView::isDarkMode() {
    if (RQProcessInfoAdditions::systemIsAtLeast(10, 10)) {
        m_isDark = Application::shared().effectiveAppearanceName().rfind("NSAppearanceNameVibrantDark", 0) == 0;
    }
    return m_isDark;
}

void KORImageView::drawRect(GraphicsContext& ctx, const Rect& dirty) {
    if (isDarkMode()) {
        const std::string dark = m_baseImageName + "_dark";
        setImageName(Image::named(dark) ? dark : m_baseImageName);
    } else if (!m_baseImageName.empty()) {
        setImageName(m_baseImageName);
    }
    if (countButtonCell && countButtonCell->korStyle()) {
        // White stands for dark mode here: outside it, white turns to black, while another colour
        // or an unset one is left alone.
        std::optional<Color>& colour = countButtonCell->korStyle()->color;
        if (m_isDark) {
            colour = Color::whiteColor();
        } else if (colour && *colour == Color::whiteColor()) {
            colour = Color::blackColor();
        }
    }
    ImageView::drawRect(ctx, dirty);
}
