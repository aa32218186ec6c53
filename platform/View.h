// Views in a tree. A view's frame is in its superview's coordinates (origin at
// the bottom left); the root view of a window is its content view. Superviews
// own their subviews; a window owns its content view.
#pragma once

#include "platform/Event.h"
#include "platform/Geometry.h"
#include "platform/Graphics.h"
#include "platform/Object.h"

#include <memory>
#include <string>
#include <vector>

namespace k3platform {

class Window;

// Autoresizing mask bits.
inline constexpr unsigned kViewNotSizable = 0;
inline constexpr unsigned kViewMinXMargin = 1;
inline constexpr unsigned kViewWidthSizable = 2;
inline constexpr unsigned kViewMaxXMargin = 4;
inline constexpr unsigned kViewMinYMargin = 8;
inline constexpr unsigned kViewHeightSizable = 16;
inline constexpr unsigned kViewMaxYMargin = 32;

struct CursorRect {
    Rect rect;
    std::string cursor;  // "pointingHand", "arrow", "IBeam"
    bool operator==(const CursorRect&) const = default;
};

class View : public Object {
public:
    explicit View(Rect frame = {}, std::string className = "NSView");
    ~View() override;

    std::string className() const override { return m_className; }
    // Nib builders name custom classes this way.
    void setClassName(std::string name) { touch(); m_className = std::move(name); }

    Rect frame() const { touch(); return m_frame; }
    virtual void setFrame(const Rect& frame);
    void setFrameOrigin(Point p) { touch(); setFrame(Rect{p, m_frame.size}); }
    void setFrameSize(Size s) { touch(); setFrame(Rect{m_frame.origin, s}); }
    Rect bounds() const { touch(); return Rect{{0, 0}, m_frame.size}; }

    bool isHidden() const { touch(); return m_hidden; }
    void setHidden(bool hidden) { touch(); m_hidden = hidden; }
    bool isHiddenOrHasHiddenAncestor() const;

    unsigned autoresizingMask() const { touch(); return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { touch(); m_autoresizingMask = mask; }

    const std::string& identifier() const { touch(); return m_identifier; }
    void setIdentifier(std::string id) { touch(); m_identifier = std::move(id); }
    int tag() const { touch(); return m_tag; }
    void setTag(int tag) { touch(); m_tag = tag; }

    // The tree.
    const std::vector<std::shared_ptr<View>>& subviews() const { touch(); return m_subviews; }
    // Moves the view here from wherever it was (another superview, a window's content).
    void addSubview(std::shared_ptr<View> view);
    void removeFromSuperview();
    View* superview() const { touch(); return m_superview; }
    // The window of the tree the view is in, or null.
    Window* window() const;
    // Depth-first, this view included.
    View* findViewWithIdentifier(const std::string& id);
    bool isDescendantOf(const View* ancestor) const;
    std::shared_ptr<View> sharedFromSuperview() const;  // the owning pointer held by the superview

    // Coordinates.
    Rect convertRectToWindow(const Rect& r) const;
    Rect convertRectToScreen(const Rect& r) const;  // without a window: window coordinates
    Point convertPointFromWindow(Point p) const;
    Point convertPointFromScreen(Point p) const;

    // Drawing: drawRect does the view's own drawing (nothing for a plain view);
    // display draws the view and then its visible subviews into the context.
    bool needsDisplay() const { touch(); return m_needsDisplay; }
    void setNeedsDisplay(bool on = true) { m_needsDisplay = on; }
    virtual void drawRect(GraphicsContext& ctx, const Rect& dirty);
    void display(GraphicsContext& ctx);
    int displayCount() const { touch(); return m_displayCount; }

    // Events. mouseDown of a plain view does nothing.
    virtual void mouseDown(const Event& event);
    // The deepest visible view under a point in this view's coordinates.
    View* hitTest(Point pointInSuperview);

    // Cursor rectangles: resetCursorRects rebuilds them (a plain view has none).
    virtual void resetCursorRects();
    void addCursorRect(const Rect& r, const std::string& cursor);
    void discardCursorRects() { touch(); m_cursorRects.clear(); }
    const std::vector<CursorRect>& cursorRects() const { touch(); return m_cursorRects; }

    // Extra attributes for the screen dump ("title=\"OK\"").
    virtual std::string dumpAttributes() const { return {}; }

private:
    friend class Window;
    void detachFromParent();

    std::string m_className;
    Rect m_frame;
    bool m_hidden = false;
    unsigned m_autoresizingMask = 0;
    std::string m_identifier;
    int m_tag = 0;
    std::vector<std::shared_ptr<View>> m_subviews;
    View* m_superview = nullptr;
    Window* m_hostWindow = nullptr;  // set on the content view of a window
    bool m_needsDisplay = false;
    int m_displayCount = 0;
    std::vector<CursorRect> m_cursorRects;
};

class ViewController : public Object {
public:
    explicit ViewController(std::shared_ptr<View> view = nullptr) : m_view(std::move(view)) {}
    std::string className() const override { return m_className; }
    void setClassName(std::string name) { touch(); m_className = std::move(name); }
    const std::shared_ptr<View>& view() const { touch(); return m_view; }
    void setView(std::shared_ptr<View> view) { touch(); m_view = std::move(view); }

private:
    std::string m_className = "NSViewController";
    std::shared_ptr<View> m_view;
};

} // namespace k3platform
