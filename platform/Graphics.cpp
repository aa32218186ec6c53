/*
 * Records drawing calls as a list of operations instead of painting pixels, and turns that list
 * into text. Setters change the context's present state; each drawing call goes through record(),
 * which copies that state into a new operation, and the caller then fills in the fields its kind
 * uses. Later state changes or restores therefore leave recorded operations as they were. A
 * separate stack per thread tells which context is current.
 */
#include "platform/Graphics.h"

#include <vector>

namespace k3platform {
namespace {
// Holds plain pointers and owns nothing, so a context must outlive the ScopedCurrentContext that
// pushed it.
thread_local std::vector<GraphicsContext*> t_current;

// Prints what differs from a fresh GraphicsState, so an operation run in the default state gets no
// suffix. An alpha of 0.5 adds " alpha=0.5", while 1.0 adds nothing.
std::string describeState(const GraphicsState& s) {
    std::string out;
    if (s.fillColor) out += " fill=" + s.fillColor->toString();
    if (s.strokeColor) out += " stroke=" + s.strokeColor->toString();
    if (s.alpha != 1.0) out += " alpha=" + formatNumber(s.alpha);
    if (s.shadow) {
        out += " shadow=" + toString(s.shadow->offset) + "/" + formatNumber(s.shadow->blurRadius);
        if (s.shadow->color) out += "/" + s.shadow->color->toString();
    }
    if (s.compositing != kCompositeSourceOver) out += " compositing=" + std::to_string(s.compositing);
    return out;
}
} // namespace

// A 10 by 10 path at the origin with radii of 5 gives "roundedRect{0, 0, 10, 10}r5x5". The line
// width is left out here; DrawOp::toString adds it for strokes.
std::string BezierPath::toString() const {
    if (kind == Kind::Rect) return "rect" + k3platform::toString(rect);
    return "roundedRect" + k3platform::toString(rect) + "r" + formatNumber(xRadius) + "x" + formatNumber(yRadius);
}

std::string DrawOp::toString() const {
    std::string out;
    switch (kind) {
    case Kind::FillRect: out = "fillRect " + k3platform::toString(rect); break;
    case Kind::FillPath: out = "fillPath " + path.toString(); break;
    case Kind::StrokePath: out = "strokePath " + path.toString() + " width=" + formatNumber(lineWidth); break;
    case Kind::FrameRect: out = "frameRect " + k3platform::toString(rect) + " width=" + formatNumber(lineWidth); break;
    case Kind::LinearGradient:
        out = "linearGradient " + path.toString() + " " + gradient.startColor.toString() + "->" +
              gradient.endColor.toString() + " angle=" + formatNumber(angle);
        break;
    case Kind::RadialGradient:
        out = "radialGradient " + path.toString() + " " + gradient.startColor.toString() + "->" +
              gradient.endColor.toString() + " center=" + k3platform::toString(relativeCenter);
        break;
    case Kind::Text: out = "text \"" + text.string() + "\" in " + k3platform::toString(rect); break;
    }
    return out + describeState(state);
}

void GraphicsContext::saveGState() { m_stack.push_back(m_state); }

void GraphicsContext::restoreGState() {
    // The state stays as it is when nothing was saved; the count lets a caller find the mismatch
    // through unbalancedRestores().
    if (m_stack.empty()) {
        ++m_unbalanced;
        return;
    }
    m_state = m_stack.back();
    m_stack.pop_back();
}

// The returned reference points into m_ops, so it holds until the next record() or clear().
// Callers must finish filling the operation before they record another.
DrawOp& GraphicsContext::record(DrawOp::Kind kind) {
    DrawOp op{};
    op.kind = kind;
    op.state = m_state;
    m_ops.push_back(std::move(op));
    return m_ops.back();
}

void GraphicsContext::fillRect(const Rect& r) { record(DrawOp::Kind::FillRect).rect = r; }

void GraphicsContext::fillPath(const BezierPath& p) { record(DrawOp::Kind::FillPath).path = p; }

void GraphicsContext::strokePath(const BezierPath& p) {
    auto& op = record(DrawOp::Kind::StrokePath);
    op.path = p;
    // Copied from the path because DrawOp::toString prints the operation's own width, as it does
    // for frameRect.
    op.lineWidth = p.lineWidth;
}

void GraphicsContext::frameRect(const Rect& r, double width) {
    auto& op = record(DrawOp::Kind::FrameRect);
    op.rect = r;
    op.lineWidth = width;
}

void GraphicsContext::drawLinearGradient(const Gradient& g, const BezierPath& inPath, double angle) {
    auto& op = record(DrawOp::Kind::LinearGradient);
    op.gradient = g;
    op.path = inPath;
    op.angle = angle;
}

void GraphicsContext::drawRadialGradient(const Gradient& g, const BezierPath& inPath, Point relativeCenter) {
    auto& op = record(DrawOp::Kind::RadialGradient);
    op.gradient = g;
    op.path = inPath;
    op.relativeCenter = relativeCenter;
}

void GraphicsContext::drawText(const AttributedString& text, const Rect& inRect) {
    auto& op = record(DrawOp::Kind::Text);
    op.text = text;
    op.rect = inRect;
}

// Covers the operations since the last clear(), which leaves the present state and the saved ones
// untouched.
std::string GraphicsContext::describe() const {
    std::string out;
    for (const auto& op : m_ops) out += op.toString() + "\n";
    return out;
}

GraphicsContext* GraphicsContext::current() { return t_current.empty() ? nullptr : t_current.back(); }

// Scopes on a thread must end in the reverse order of their start: the destructor pops the top
// entry without checking that it is its own.
ScopedCurrentContext::ScopedCurrentContext(GraphicsContext& ctx) { t_current.push_back(&ctx); }
ScopedCurrentContext::~ScopedCurrentContext() { t_current.pop_back(); }

} // namespace k3platform
