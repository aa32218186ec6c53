/*
 * Keeps each window's state together with a process-wide list of live windows, their front-to-back
 * order and the key window. Constructors and destructors maintain the list, and ordering calls
 * maintain the rest, so lookups by number or order need no other registry. The lists hold raw
 * pointers and own nothing. A window owns its content view and its sheet, while the view's host
 * pointer and the sheet's parent pointer lead back and are cleared when the link ends.
 */
#include "platform/Window.h"

#include "platform/NotificationCenter.h"

#include <algorithm>

namespace k3platform {
namespace {
// A window is in ordered at most once. The key window is cleared when it leaves the order, and no
// other window is chosen in its place.
struct WindowList {
    std::vector<Window*> all;      // creation order
    std::vector<Window*> ordered;  // visible, front first
    Window* key = nullptr;
    int nextNumber = 1;
};
WindowList& windows() {
    static WindowList* w = new WindowList;  // outlives windows destroyed during static destruction
    return *w;
}
} // namespace

Window::Window(Rect contentRect, unsigned styleMask, std::string className)
    : m_className(std::move(className)), m_styleMask(styleMask), m_number(windows().nextNumber++) {
    touch();
    // The frame must be set before setContentView, which sizes the view from it. With the default
    // style a 300 by 100 content rectangle gives a 300 by 122 frame, and the view gets 300 by 100
    // back.
    m_frame = frameRectForContentRect(contentRect);
    windows().all.push_back(this);
    setContentView(std::make_shared<View>(Rect{{0, 0}, contentRect.size}));
}

Window::~Window() {
    touch();
    removeFromOrder();
    auto& all = windows().all;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // The content view and the sheet may be held elsewhere and outlive this window, so their
    // pointers back to it are cleared.
    if (m_contentView) m_contentView->m_hostWindow = nullptr;
    if (m_sheet) m_sheet->m_sheetParent = nullptr;
    if (m_sheetParent && m_sheetParent->m_sheet.get() == this) m_sheetParent->m_sheet.reset();
}

void Window::removeFromOrder() {
    auto& w = windows();
    w.ordered.erase(std::remove(w.ordered.begin(), w.ordered.end(), this), w.ordered.end());
    if (w.key == this) w.key = nullptr;
}

void Window::setFrame(const Rect& frame, bool display, bool animate) {
    touch();
    m_frame = frame;
    // Recorded even when the frame is the same as before.
    m_frameChanges.push_back({frame, display, animate});
    if (display) ++m_displayCount;
    if (m_contentView) m_contentView->setFrame(Rect{{0, 0}, contentRectForFrameRect(frame).size});
}

Rect Window::contentRectForFrameRect(const Rect& frame) const {
    touch();
    Rect r = frame;
    if ((m_styleMask & kWindowStyleTitled) && !(m_styleMask & kWindowStyleFullSizeContentView)) {
        // A frame lower than the title bar gives a content height of 0, not a negative one.
        r.size.height = std::max(0.0, r.size.height - kTitleBarHeight);
    }
    return r;
}

Rect Window::frameRectForContentRect(const Rect& content) const {
    touch();
    Rect r = content;
    if ((m_styleMask & kWindowStyleTitled) && !(m_styleMask & kWindowStyleFullSizeContentView)) {
        r.size.height += kTitleBarHeight;
    }
    return r;
}

bool Window::isKeyWindow() const { touch(); return windows().key == this; }

void Window::orderFront() {
    touch();
    auto& w = windows();
    // Taken out first, so a window that is already ordered moves to the front instead of appearing
    // twice.
    w.ordered.erase(std::remove(w.ordered.begin(), w.ordered.end(), this), w.ordered.end());
    w.ordered.insert(w.ordered.begin(), this);
    m_visible = true;
}

void Window::orderOut() {
    touch();
    removeFromOrder();
    m_visible = false;
}

void Window::makeKeyWindow() {
    touch();
    if (!m_visible) return;  // only a window on screen can be key
    windows().key = this;
}

void Window::makeKeyAndOrderFront() {
    touch();
    // Must come first: makeKeyWindow ignores a window that is not visible.
    orderFront();
    makeKeyWindow();
}

void Window::performClose() {
    touch();
    if (m_delegate && !m_delegate->windowShouldClose(*this)) return;
    close();
}

void Window::close() {
    touch();
    ++m_closeCount;
    // The delegate and then the observers are told while the window is still ordered and, if it
    // was, still key. Closing only orders it out; the object lives on with its owners.
    if (m_delegate) m_delegate->windowWillClose(*this);
    NotificationCenter::defaultCenter().post(kWindowWillClose, this);
    orderOut();
}

void Window::setContentView(std::shared_ptr<View> view) {
    touch();
    if (m_contentView == view) return;
    if (m_contentView) {
        m_contentView->m_hostWindow = nullptr;
        // Cleared while the old content view is still held, since the test walks the tree that the
        // responder is in.
        if (m_firstResponder && m_firstResponder->isDescendantOf(m_contentView.get())) m_firstResponder = nullptr;
    }
    m_contentView = std::move(view);
    if (m_contentView) {
        // Must run before the host pointer is set: detachFromParent clears that pointer and makes
        // the window it names drop the view. Here it takes the view from its former superview or
        // window, while m_contentView already keeps it alive.
        m_contentView->detachFromParent();
        m_contentView->m_hostWindow = this;
        m_contentView->setFrame(Rect{{0, 0}, contentRectForFrameRect(m_frame).size});
    }
}

bool Window::makeFirstResponder(View* view) {
    touch();
    // Null passes and clears the responder; a view outside the content view's tree leaves the old
    // responder in place.
    if (view && (!m_contentView || !view->isDescendantOf(m_contentView.get()))) return false;
    m_firstResponder = view;
    return true;
}

std::optional<Screen> Window::screen() const { touch(); return Screen::screenFor(m_frame); }

double Window::backingScaleFactor() const {
    touch();
    const auto s = screen();
    // A window on no screen takes the main screen's scale, or 1.0 when there is no screen at all.
    if (s) return s->backingScaleFactor;
    const auto main = Screen::mainScreen();
    return main ? main->backingScaleFactor : 1.0;
}

void Window::beginSheet(std::shared_ptr<Window> sheet, std::function<void(int)> completion) {
    touch();
    // While a sheet is attached a second one is ignored, and its completion is dropped without
    // being called.
    if (!sheet || m_sheet) return;
    m_sheet = std::move(sheet);
    m_sheet->m_sheetParent = this;
    m_sheetCompletion = std::move(completion);
    // A sheet hangs from the top of its parent, centred.
    Rect f = m_sheet->frame();
    // The origin is the bottom left corner: under a 400 by 300 parent at (100, 100), a 200 by 122
    // sheet goes to x = 300 - 100 = 200 and y = 400 - 22 - 122 = 256.
    f.origin = {m_frame.midX() - f.size.width / 2, m_frame.maxY() - kTitleBarHeight - f.size.height};
    m_sheet->setFrame(f, true);
    m_sheet->makeKeyAndOrderFront();
}

void Window::endSheet(Window& sheet, int code) {
    touch();
    if (m_sheet.get() != &sheet) return;
    auto keep = m_sheet;  // the completion may drop its own reference
    // Moved out and called last, when the sheet is already detached and hidden, so the completion
    // can begin another sheet on this window.
    auto completion = std::move(m_sheetCompletion);
    m_sheetCompletion = nullptr;
    m_sheet.reset();
    keep->m_sheetParent = nullptr;
    keep->orderOut();
    if (completion) completion(code);
}

// Returns a copy, so windows may be created or ordered while the caller loops; the pointers in it
// do not keep windows alive.
std::vector<Window*> Window::allWindows() { return windows().all; }
std::vector<Window*> Window::orderedWindows() { return windows().ordered; }
Window* Window::keyWindow() { return windows().key; }

Window* Window::withNumber(int number) {
    for (Window* w : windows().all) {
        if (w->m_number == number) return w;
    }
    return nullptr;
}

} // namespace k3platform
