/*
 * Draws a button's title and bezel from the current style, which must not be null because it is
 * used without a test. Title and bezel both start from boundsForContent, so they agree on the
 * space left for a shadow. Each changes the context only between a save and a restore where it
 * sets a shadow or alpha, which keeps these out of later drawing.
 */
#include "kit/KORStyledButtonCell.h"

using namespace k3platform;

KORStyledButtonCell::KORStyledButtonCell(std::string title) : ButtonCell(std::move(title)) {
    if (!m_style) m_style = std::make_shared<KORStyle>();
}

AttributedString KORStyledButtonCell::attrString() { return attrStringForAttrString(attributedTitle()); }

AttributedString KORStyledButtonCell::attrStringForString(const std::string& text) {
    return attrStringForAttrString(AttributedString(text));
}

AttributedString KORStyledButtonCell::attrStringForAttrString(const AttributedString& text) {
    AttributedString styled = text;
    const Range all = styled.fullRange();
    if (!isHighlighted()) {
        if (m_style->color) styled.setForegroundColor(all, m_style->color);
    } else if (m_style->alternateColor) {
        // A highlighted cell without an alternate colour keeps the text's own colours; the style's
        // normal colour is not used instead.
        styled.setForegroundColor(all, m_style->alternateColor);
    }
    if (const auto font = m_style->font()) styled.setFont(all, font);
    return styled;
}

BezierPath KORStyledButtonCell::getBezierPathWithBounds(const Rect& bounds) const {
    if (m_style->hasRoundBorder) return BezierPath::withRoundedRect(bounds, m_style->borderXRadius, m_style->borderYRadius);
    return BezierPath::withRect(bounds);
}

Rect KORStyledButtonCell::boundsForContent() const {
    Rect bounds = controlView() && isLive(controlView()) ? controlView()->bounds() : Rect{};
    // Leaves room around the border for its shadow: 100 x 30 becomes 96 x 26. Without a live
    // control view the rectangle starts out empty.
    if (m_style->hasBorder && m_style->hasShadow) bounds = insetRect(bounds, 2.0, 2.0);
    return bounds;
}

Size KORStyledButtonCell::cellSizeForBounds(const Rect& bounds) const {
    Size s = ButtonCell::cellSizeForBounds(bounds);
    // Makes up for the 2 points that boundsForContent takes from each side, and is added even when
    // the style has no shadow.
    s.width += 4.0;
    s.height += 4.0;
    return s;
}

Rect KORStyledButtonCell::drawTitle(const AttributedString& title, const Rect&, View* controlView) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (ctx) ctx->saveGState();
    const AttributedString styled = attrStringForAttrString(title);
    // A shadow in the inverse of the title colour, offset away from the light.
    const Color c = m_style->color ? m_style->color->inDeviceRGB() : Color::device(0, 0, 0, 0);
    const float r = 1.0f - c.red;
    const float g = 1.0f - c.green;
    const float b = 1.0f - c.blue;
    Shadow shadow;
    shadow.color = Color::generic(r, g, b, 1.0f);
    // Only red decides the direction. A white title gives r = 0, a black shadow and offset (-1,
    // 1); a black or missing colour gives r = 1, a white shadow and (1, -1).
    shadow.offset = 0.5f > r ? Size{-1.0, 1.0} : Size{1.0, -1.0};
    shadow.blurRadius = 0;
    if (ctx) ctx->setShadow(shadow);
    const Rect result = ButtonCell::drawTitle(styled, titleRectForBounds(boundsForContent()), controlView);
    if (ctx) ctx->restoreGState();
    return result;
}

void KORStyledButtonCell::drawBorder(GraphicsContext& ctx, const Rect& bounds, const BezierPath& path, bool withShadow) {
    if (withShadow) {
        ctx.saveGState();
        // Stored in the style, so it is made once and a shadow set by the owner is kept.
        if (!m_style->shadow) m_style->shadow = Shadow{{0, 0}, 2.0, Color::blackColor()};
        ctx.setShadow(m_style->shadow);
    }
    if (m_style->borderColor) ctx.setColor(*m_style->borderColor);
    if (m_style->hasRoundBorder) {
        BezierPath stroked = path;  // the path keeps its own line width
        stroked.lineWidth = m_style->borderWidth;
        ctx.strokePath(stroked);
    } else {
        ctx.frameRect(bounds, m_style->borderWidth);
    }
    if (withShadow) ctx.restoreGState();
}

void KORStyledButtonCell::drawBezelWithFrame(const Rect&, View*) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const Rect bounds = boundsForContent();
    const BezierPath path = getBezierPathWithBounds(bounds);
    if (isHighlighted()) {
        ctx->saveGState();
        ctx->setAlpha(0.9f);
    }
    if (m_style->hasBorder) drawBorder(*ctx, bounds, path, m_style->hasShadow);
    if (m_style->hasGradientBackground) {
        if (const auto gradient = m_style->gradient()) {
            if (m_style->gradientIsRadial) {
                ctx->drawRadialGradient(*gradient, path, {0, 0});
            } else {
                ctx->drawLinearGradient(*gradient, path, m_style->gradientAngle);
            }
        }
    }
    // Drawn a second time, now without the shadow, because the gradient was painted over the first
    // border.
    if (m_style->hasBorder) drawBorder(*ctx, bounds, path, false);
    if (isHighlighted()) ctx->restoreGState();
}
