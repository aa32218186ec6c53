/*
 * Draws an error row and lets its link answer the mouse. Drawing and hit testing find the row
 * through the cell's object value and use its text in the colours of the current highlight state.
 * trackMouse runs the hit test at the press and again at the release, and when both meet the link
 * the click goes through the table's delegate to the window controller.
 */
#include "dialogs/K3UnifiedErrorListCell.h"

#include "dialogs/K3UnifiedErrorData.h"
#include "dialogs/K3UnifiedErrorListWindowController.h"
#include "platform/Graphics.h"

using namespace k3platform;

K3UnifiedErrorData* K3UnifiedErrorListCell::row() const { return liveObjectAs<K3UnifiedErrorData>(objectValue()); }

void K3UnifiedErrorListCell::drawInteriorWithFrame(const Rect& frame, View*) {
    K3UnifiedErrorData* data = row();
    GraphicsContext* ctx = GraphicsContext::current();
    if (data && ctx) ctx->drawText(data->attributedStringWhenHighlighted(isHighlighted()), frame);
}

unsigned K3UnifiedErrorListCell::hitTestForEvent(const Event& event, const Rect& cellFrame, View* controlView) {
    K3UnifiedErrorData* data = row();
    if (!data || !controlView) return TextFieldCell::hitTestForEvent(event, cellFrame, controlView);
    // In a cell from y 20 to 60, a point at y 50 is 10 below the top.
    const Point inView = controlView->convertPointFromWindow(event.locationInWindow);
    // The text container is the cell frame, its y running down from the top.
    const Point inContainer{inView.x - cellFrame.minX(), cellFrame.maxY() - inView.y};
    // Zero serves as a miss: in a row built from a record, byte 0 belongs to the heading or its
    // line break, so the link range starts later.
    size_t index = 0;
    if (controlView->bounds().contains(inView) && inContainer.x >= 0 && inContainer.y >= 0 &&
        inContainer.x <= cellFrame.size.width && inContainer.y <= cellFrame.size.height) {
        index = data->layoutInContainer(cellFrame.size, isHighlighted()).characterIndexAtPoint(inContainer);
    }
    // The base test is run with the row's text in the cell, and the cell's former text is put back
    // afterwards.
    const AttributedString saved = attributedStringValue();
    setAttributedStringValue(data->attributedStringWhenHighlighted(isHighlighted()));
    unsigned result = TextFieldCell::hitTestForEvent(event, cellFrame, controlView);
    setAttributedStringValue(saved);
    if ((result & kCellHitContentArea) && index != kNotFound && data->linkRange().contains(index)) {
        result |= kCellHitTrackableArea;
    }
    return result;
}

bool K3UnifiedErrorListCell::trackMouse(const Event& event, const Rect& cellFrame, View* controlView,
                                        bool untilMouseUp) {
    // A press off the link stops here, before the clicked state can change the link's colour.
    if (!(hitTestForEvent(event, cellFrame, controlView) & kCellHitTrackableArea)) return true;
    K3UnifiedErrorData* data = row();
    if (data) data->isClickedState = true;
    const bool tracked = TextFieldCell::trackMouse(event, cellFrame, controlView, untilMouseUp);
    const Event* up = EventMonitors::currentEvent();
    if (up && (hitTestForEvent(*up, cellFrame, controlView) & kCellHitTrackableArea)) {
        if (auto* table = dynamic_cast<TableView*>(controlView)) {
            if (auto* controller = dynamic_cast<K3UnifiedErrorListWindowController*>(table->delegate())) {
                // The controller acts on the table's selected row; this cell does not tell it
                // which row was hit.
                controller->errorRowClicked(table);
            }
        }
    }
    // The row may have gone with a new display.
    if (K3UnifiedErrorData* still = row(); still && still == data) still->isClickedState = false;
    return tracked;
}
