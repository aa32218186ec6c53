/*
 * Draws a view's base content first and then lays the view's own colour over it. Both ways of
 * making the view run the same constructor; fromNib afterwards clears the colour and radii it
 * left, so nothing is filled until an owner assigns a colour.
 */
#include "kit/KORColoredView.h"

#include "platform/Graphics.h"

using namespace k3platform;

KORColoredView::KORColoredView(Rect frame) : View(frame, "KORColoredView") {
    backgroundColor = Color::srgb(249.0f / 255.0f, 249.0f / 255.0f, 249.0f / 255.0f, 1.0f);
}

std::shared_ptr<KORColoredView> KORColoredView::fromNib(Rect frame) {
    auto view = std::make_shared<KORColoredView>(frame);
    view->backgroundColor.reset();
    view->isRoundedRectBackground = false;
    view->xRadius = 0;
    view->yRadius = 0;
    return view;
}

void KORColoredView::drawRect(GraphicsContext& ctx, const Rect& dirty) {
    View::drawRect(ctx, dirty);
    // Without a colour of its own it would fill with whatever the context holds.
    if (!backgroundColor) return;
    ctx.setFillColor(*backgroundColor);
    if (isRoundedRectBackground) {
        ctx.setCompositingOperation(kCompositeSourceOver);
        ctx.fillPath(BezierPath::withRoundedRect(bounds(), xRadius, yRadius));
    } else {
        // A plain fill looks the same whichever part is redrawn, so the dirty part is enough;
        // rounded corners depend on the full bounds.
        ctx.fillRect(dirty);
    }
}

std::string KORColoredView::dumpAttributes() const {
    std::string out = backgroundColor ? "color=" + backgroundColor->toString() : std::string("color=none");
    if (isRoundedRectBackground) out += " rounded=" + formatNumber(xRadius) + "x" + formatNumber(yRadius);
    return out;
}
