// The status item's icon. Drawing picks the image from the base name: in a
// dark menu bar the "_dark" variant when the bundle has one, else the base
// name's own image.
#pragma once

#include "platform/Controls.h"

#include <string>

class KORStyledButtonCell;

class KORImageView : public k3platform::ImageView {
public:
    explicit KORImageView(k3platform::Rect frame = {}) : ImageView(frame, "KORImageView") {}

    // The name the shown image is derived from.
    const std::string& baseImageName() const { return m_baseImageName; }
    void setBaseImageName(std::string name) { m_baseImageName = std::move(name); }

    // On 10.10 and later: whether the current appearance is a vibrant dark one;
    // on older systems the last answer stays.
    bool isDarkMode();
    bool isDark() const { return m_isDark; }

    // Not owned; nothing in the module sets it.
    KORStyledButtonCell* countButtonCell = nullptr;

    void drawRect(k3platform::GraphicsContext& ctx, const k3platform::Rect& dirty) override;

private:
    bool m_isDark = false;
    std::string m_baseImageName;
};
