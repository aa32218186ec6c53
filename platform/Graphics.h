// Drawing. Views draw into a graphics context that records every operation
// together with the state it ran in (fill and stroke colour, alpha, shadow,
// compositing), so a test can check what a control drew.
#pragma once

#include "platform/AttributedString.h"
#include "platform/Color.h"
#include "platform/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace k3platform {

struct Shadow {
    Size offset;
    double blurRadius = 0;
    std::optional<Color> color;
    bool operator==(const Shadow&) const = default;
};

struct Gradient {
    Color startColor;
    Color endColor;
    bool operator==(const Gradient&) const = default;
};

// A rectangle, or a rounded rectangle with its two corner radii.
struct BezierPath {
    enum class Kind { Rect, RoundedRect };
    Kind kind = Kind::Rect;
    Rect rect;
    double xRadius = 0;
    double yRadius = 0;
    double lineWidth = 1.0;

    static BezierPath withRect(Rect r) { return {Kind::Rect, r, 0, 0, 1.0}; }
    static BezierPath withRoundedRect(Rect r, double xr, double yr) { return {Kind::RoundedRect, r, xr, yr, 1.0}; }
    bool operator==(const BezierPath&) const = default;
    std::string toString() const;
};

// Compositing operations, numbered as the platform numbers them.
inline constexpr int kCompositeCopy = 1;
inline constexpr int kCompositeSourceOver = 2;

struct GraphicsState {
    std::optional<Color> fillColor;
    std::optional<Color> strokeColor;
    double alpha = 1.0;
    std::optional<Shadow> shadow;
    int compositing = kCompositeSourceOver;
    bool operator==(const GraphicsState&) const = default;
};

struct DrawOp {
    enum class Kind { FillRect, FillPath, StrokePath, FrameRect, LinearGradient, RadialGradient, Text };
    Kind kind;
    GraphicsState state;      // the state the operation ran in
    Rect rect;                // FillRect, FrameRect, Text: the rectangle
    BezierPath path;          // FillPath, StrokePath, gradients
    double lineWidth = 0;     // StrokePath, FrameRect
    Gradient gradient;        // gradients
    double angle = 0;         // LinearGradient
    Point relativeCenter;     // RadialGradient
    AttributedString text;    // Text

    // "fillPath roundedRect{0, 0, 10, 10 r5x5} fill=sRGB(...) alpha=1"
    std::string toString() const;
};

class GraphicsContext {
public:
    void saveGState();
    void restoreGState();  // an unbalanced restore is counted and ignored
    void setFillColor(const Color& c) { m_state.fillColor = c; }
    void setStrokeColor(const Color& c) { m_state.strokeColor = c; }
    // set on a colour sets both, as the platform's colour -set does
    void setColor(const Color& c) { m_state.fillColor = c, m_state.strokeColor = c; }
    void setAlpha(double a) { m_state.alpha = a; }
    void setShadow(std::optional<Shadow> s) { m_state.shadow = s; }
    void setCompositingOperation(int op) { m_state.compositing = op; }
    const GraphicsState& state() const { return m_state; }
    int saveDepth() const { return static_cast<int>(m_stack.size()); }
    int unbalancedRestores() const { return m_unbalanced; }

    void fillRect(const Rect& r);
    void fillPath(const BezierPath& p);
    void strokePath(const BezierPath& p);  // with the path's own line width
    void frameRect(const Rect& r, double width);
    void drawLinearGradient(const Gradient& g, const BezierPath& inPath, double angle);
    void drawRadialGradient(const Gradient& g, const BezierPath& inPath, Point relativeCenter);
    void drawText(const AttributedString& text, const Rect& inRect);

    const std::vector<DrawOp>& ops() const { return m_ops; }
    void clear() { m_ops.clear(); }
    std::string describe() const;  // one operation per line

    // The context that drawing without an explicit one goes to (a stack, innermost on top).
    static GraphicsContext* current();

private:
    DrawOp& record(DrawOp::Kind kind);

    GraphicsState m_state;
    std::vector<GraphicsState> m_stack;
    std::vector<DrawOp> m_ops;
    int m_unbalanced = 0;
};

// Makes a context current for a scope (drawing in views and tests).
class ScopedCurrentContext {
public:
    explicit ScopedCurrentContext(GraphicsContext& ctx);
    ~ScopedCurrentContext();
    ScopedCurrentContext(const ScopedCurrentContext&) = delete;
    ScopedCurrentContext& operator=(const ScopedCurrentContext&) = delete;
};

} // namespace k3platform
