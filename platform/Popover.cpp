/*
 * Places a borderless window beside an anchor rectangle and keeps a process-wide list of the
 * popovers now shown. Showing computes the frame, moves the controller's view into a fresh content
 * view and enters the popover in the list; performClose, close and detach all end in finishClose,
 * which takes it out again. The delegate can refuse performClose and detach, but not close.
 */
#include "platform/Popover.h"

#include <algorithm>

namespace k3platform {
namespace {
std::vector<Popover*>& shown() {
    static auto* v = new std::vector<Popover*>;  // outlives objects destroyed during static destruction
    return *v;
}
// Removing a popover that is not listed changes nothing, so the destructor can call this after
// finishClose already has.
void forget(Popover* p) {
    auto& v = shown();
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
}
} // namespace

Popover::Popover()
    : m_window(std::make_unique<Window>(Rect{}, kWindowStyleBorderless, "_NSPopoverWindow")) {
    touch();
    m_window->setLevel(kPopUpMenuWindowLevel);
}

Popover::~Popover() { touch(); forget(this); }

Size Popover::contentSize() const {
    touch();
    if (m_contentSize) return *m_contentSize;
    if (m_controller && m_controller->view()) return m_controller->view()->frame().size;
    return {};
}

void Popover::showRelativeTo(const Rect& positioningRect, View* ofView, int preferredEdge) {
    touch();
    if (!ofView || !m_controller || !m_controller->view()) return;
    m_positioningRect = positioningRect;
    m_positioningView = ofView;
    m_edge = preferredEdge;
    m_anchorOnScreen = ofView->convertRectToScreen(positioningRect);
    const Size size = contentSize();
    Rect frame{{0, 0}, size};
    const Rect& a = m_anchorOnScreen;
    // With an anchor spanning x 100 to 140 and y 200 to 220 and a content size of 80 by 50, the
    // default edge gives the origin (80, 150), and kMinXEdge gives (20, 185).
    switch (preferredEdge) {
    case kMinXEdge: frame.origin = {a.minX() - size.width, a.midY() - size.height / 2}; break;
    case kMaxXEdge: frame.origin = {a.maxX(), a.midY() - size.height / 2}; break;
    case kMaxYEdge: frame.origin = {a.midX() - size.width / 2, a.maxY()}; break;
    default: frame.origin = {a.midX() - size.width / 2, a.minY() - size.height}; break;
    }
    if (m_delegate) m_delegate->popoverWillShow(*this);
    m_window->setFrame(frame, true);
    m_window->setContentView(std::make_shared<View>());
    m_window->contentView()->addSubview(m_controller->view());
    m_controller->view()->setFrameOrigin({0, 0});
    m_window->orderFront();
    const bool wasShown = m_shown;
    m_shown = true;
    ++m_showCount;
    // Showing again while shown moves the popover and counts as another show, but must not list it
    // twice.
    if (!wasShown) shown().push_back(this);
    if (m_delegate) m_delegate->popoverDidShow(*this);
}

bool Popover::performClose() {
    touch();
    if (!m_shown) return false;
    if (m_delegate && !m_delegate->popoverShouldClose(*this)) return false;
    finishClose(kPopoverCloseReasonStandard);
    return true;
}

void Popover::close() {
    touch();
    if (m_shown) finishClose(kPopoverCloseReasonStandard);
}

bool Popover::detach() {
    touch();
    if (!m_shown || !m_delegate || !m_delegate->popoverShouldDetach(*this)) return false;
    Window* detached = m_delegate->detachableWindowForPopover(*this);
    const Rect where = m_window->frame();
    finishClose(kPopoverCloseReasonDetachToWindow);
    // The delegate's close callbacks ran in between and may have destroyed the window.
    if (detached && isLive(detached)) {
        detached->setFrameOrigin(where.origin);
        detached->orderFront();
    }
    return true;
}

void Popover::finishClose(const std::string& reason) {
    touch();
    if (m_delegate) m_delegate->popoverWillClose(*this);
    // Cleared before popoverDidClose, so a close called from there does nothing.
    m_shown = false;
    forget(this);
    m_window->orderOut();
    if (m_delegate) m_delegate->popoverDidClose(*this, reason);
}

std::vector<Popover*> Popover::shownPopovers() { return shown(); }

} // namespace k3platform
