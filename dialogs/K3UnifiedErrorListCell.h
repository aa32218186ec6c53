// The cell of the error-list table's "error" column. Its object value is the
// pointer text of the row it shows (a K3UnifiedErrorData); the link part of the
// row answers clicks.
#pragma once

#include "platform/TableView.h"

class K3UnifiedErrorData;

class K3UnifiedErrorListCell : public k3platform::TextFieldCell {
public:
    std::string className() const override { return "K3UnifiedErrorListCell"; }

    // The live row named by the object value, or null.
    K3UnifiedErrorData* row() const;

    void drawInteriorWithFrame(const k3platform::Rect& frame, k3platform::View* controlView) override;
    // Adds the trackable area when the point is over the row's link.
    unsigned hitTestForEvent(const k3platform::Event& event, const k3platform::Rect& cellFrame,
                             k3platform::View* controlView) override;
    // A click that goes down and up on the link reports the row to the table's
    // delegate (errorRowClicked).
    bool trackMouse(const k3platform::Event& event, const k3platform::Rect& cellFrame, k3platform::View* controlView,
                    bool untilMouseUp) override;
};
