/*
 * Forwards a click on the status item to its controller, if one is set, and keeps the highlight
 * flag, asking for a redraw whenever it is set.
 */
#include "window/K3StatusItemBackgroundView.h"

#include "window/K3WindowController.h"

using namespace k3platform;

void K3StatusItemBackgroundView::setIsHighlighted(bool on) {
    m_isHighlighted = on;
    setNeedsDisplay(true);
}

Point K3StatusItemBackgroundView::dropdownLocation() const { return {frame().midX(), frame().midY()}; }

void K3StatusItemBackgroundView::mouseDown(const Event& event) {
    (void)event;
    if (controller) controller->statusItemAction(this);
}

std::string K3StatusItemBackgroundView::dumpAttributes() const {
    return m_isHighlighted ? "highlighted" : "";
}
