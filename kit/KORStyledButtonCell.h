// A button cell that draws its title and bezel from a KORStyle. The style is
// read anew on every drawing, so an owner may change it at any time (the
// status item's image view switches its colour before drawing). Drawing works
// from the control view's bounds, never from the frame it is handed.
#pragma once

#include "kit/KORStyle.h"
#include "platform/Controls.h"

#include <memory>
#include <string>

class KORStyledButtonCell : public k3platform::ButtonCell {
public:
    // Every way of making the cell ends with a default style.
    explicit KORStyledButtonCell(std::string title = {});
    std::string className() const override { return "KORStyledButtonCell"; }

    const std::shared_ptr<KORStyle>& korStyle() const { return m_style; }
    void setKorStyle(std::shared_ptr<KORStyle> style) { m_style = std::move(style); }

    void awakeFromNib() {}

    k3platform::AttributedString attrString();
    k3platform::AttributedString attrStringForString(const std::string& text);
    k3platform::AttributedString attrStringForAttrString(const k3platform::AttributedString& text);

    k3platform::BezierPath getBezierPathWithBounds(const k3platform::Rect& bounds) const;
    k3platform::Rect boundsForContent() const;
    k3platform::Size cellSizeForBounds(const k3platform::Rect& bounds) const override;

    k3platform::Rect drawTitle(const k3platform::AttributedString& title, const k3platform::Rect& frame,
                               k3platform::View* controlView) override;
    void drawBezelWithFrame(const k3platform::Rect& frame, k3platform::View* controlView) override;

private:
    void drawBorder(k3platform::GraphicsContext& ctx, const k3platform::Rect& bounds,
                    const k3platform::BezierPath& path, bool withShadow);

    std::shared_ptr<KORStyle> m_style;
};
