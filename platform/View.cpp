/*
 * Keeps a tree of views and answers questions by walking it: upwards for the window, hidden state,
 * descent and coordinates, downwards for identifier search, drawing and hit tests. Superviews hold
 * their subviews by shared pointer while children point back with raw pointers, so both sides must
 * change together. Only the root of a tree stores a window. Moves go through detachFromParent,
 * which undoes whichever link the view has before a new one is made.
 */
#include "platform/View.h"

#include "platform/Window.h"

#include <algorithm>

namespace k3platform {

View::View(Rect frame, std::string className) : m_className(std::move(className)), m_frame(frame) { touch(); }

// A subview that someone else still holds outlives this view, so its back pointer is cleared
// rather than left dangling.
View::~View() {
    touch();
    for (auto& v : m_subviews) v->m_superview = nullptr;
}

void View::setFrame(const Rect& frame) { touch(); m_frame = frame; }

bool View::isHiddenOrHasHiddenAncestor() const {
    touch();
    for (const View* v = this; v; v = v->m_superview) {
        if (v->m_hidden) return true;
    }
    return false;
}

void View::detachFromParent() {
    if (m_superview) {
        auto& siblings = m_superview->m_subviews;
        View* self = this;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto& p) { return p.get() == self; }),
                       siblings.end());
        m_superview = nullptr;
    }
    if (m_hostWindow) {
        Window* w = m_hostWindow;
        m_hostWindow = nullptr;
        // The window lets go of its content view; keep ourselves alive through the caller's pointer.
        if (w->m_contentView.get() == this) {
            // The descent test walks up from the responder, so it must run before the content view
            // is released.
            if (w->m_firstResponder && w->m_firstResponder->isDescendantOf(this)) w->m_firstResponder = nullptr;
            w->m_contentView.reset();
        }
    }
}

void View::addSubview(std::shared_ptr<View> view) {
    touch();
    // Besides null, the view itself and its own ancestors are refused: they would form a cycle,
    // and the upward walks would never end.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    // Looked up before detaching, since the walk to the root finds it. A move within one window
    // leaves the first responder alone.
    Window* oldWindow = view->window();
    if (oldWindow && oldWindow != window() && oldWindow->firstResponder() &&
        oldWindow->firstResponder()->isDescendantOf(view.get())) {
        oldWindow->makeFirstResponder(nullptr);
    }
    // Adding a view again to the superview it already has moves it to the end of the list, which
    // is the front for hitTest.
    view->detachFromParent();
    // Held first: a view whose superview does not hold it must not point at it.
    m_subviews.push_back(view);
    view->m_superview = this;
}

void View::removeFromSuperview() {
    touch();
    if (!m_superview) return;
    Window* w = window();
    if (w && w->firstResponder() && w->firstResponder()->isDescendantOf(this)) w->makeFirstResponder(nullptr);
    // The superview may hold the last reference; without this copy the erase in detachFromParent
    // could destroy the view while it is still being changed.
    auto keep = sharedFromSuperview();
    detachFromParent();
}

std::shared_ptr<View> View::sharedFromSuperview() const {
    touch();
    if (!m_superview) return nullptr;
    for (const auto& p : m_superview->m_subviews) {
        if (p.get() == this) return p;
    }
    return nullptr;
}

Window* View::window() const {
    touch();
    const View* v = this;
    while (v->m_superview) v = v->m_superview;
    return v->m_hostWindow;
}

View* View::findViewWithIdentifier(const std::string& id) {
    touch();
    if (m_identifier == id) return this;
    for (auto& v : m_subviews) {
        if (View* found = v->findViewWithIdentifier(id)) return found;
    }
    return nullptr;
}

bool View::isDescendantOf(const View* ancestor) const {
    touch();
    for (const View* v = this; v; v = v->m_superview) {
        if (v == ancestor) return true;
    }
    return false;
}

// Adds up frame origins towards the root: for a view at (10, 5) inside one at (100, 50) inside the
// content view, (0, 0) becomes (110, 55). In a tree without a window the root's own origin counts
// too.
Rect View::convertRectToWindow(const Rect& r) const {
    touch();
    Rect out = r;
    for (const View* v = this; v; v = v->m_superview) {
        if (!v->m_superview && v->m_hostWindow) break;  // a content view sits at the window's origin
        out.origin.x += v->m_frame.origin.x;
        out.origin.y += v->m_frame.origin.y;
    }
    return out;
}

Rect View::convertRectToScreen(const Rect& r) const {
    touch();
    Rect out = convertRectToWindow(r);
    if (Window* w = window()) {
        out.origin.x += w->frame().origin.x;
        out.origin.y += w->frame().origin.y;
    }
    return out;
}

Point View::convertPointFromWindow(Point p) const {
    touch();
    // Finds where this view's zero point lands and subtracts it: with that origin at (110, 55),
    // the point (115, 60) becomes (5, 5).
    const Rect origin = convertRectToWindow(Rect{});
    return {p.x - origin.origin.x, p.y - origin.origin.y};
}

Point View::convertPointFromScreen(Point p) const {
    touch();
    const Rect origin = convertRectToScreen(Rect{});
    return {p.x - origin.origin.x, p.y - origin.origin.y};
}

void View::drawRect(GraphicsContext&, const Rect&) { touch(); }

void View::display(GraphicsContext& ctx) {
    touch();
    if (m_hidden) return;
    ++m_displayCount;
    m_needsDisplay = false;
    drawRect(ctx, bounds());
    // Copied after drawRect, so the loop sees subviews it added, and a child that changes the tree
    // while drawing cannot upset the iteration.
    const auto children = m_subviews;
    for (auto& v : children) v->display(ctx);
}

void View::mouseDown(const Event&) { touch(); }

View* View::hitTest(Point p) {
    touch();
    if (m_hidden || !m_frame.contains(p)) return nullptr;
    const Point local{p.x - m_frame.origin.x, p.y - m_frame.origin.y};
    // Later subviews are drawn on top, so they are tried first. A child outside this view's frame
    // is not reached, because the frame test above has already failed.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        if (View* hit = (*it)->hitTest(local)) return hit;
    }
    return this;
}

void View::resetCursorRects() { touch(); }

void View::addCursorRect(const Rect& r, const std::string& cursor) { touch(); m_cursorRects.push_back({r, cursor}); }

} // namespace k3platform
