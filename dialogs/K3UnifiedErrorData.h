// One row of the error-list window: the row's heading, sub-heading and link
// text as one styled text, laid out at the width of the cell that shows it.
#pragma once

#include "dialogs/AlertWithListData.h"
#include "platform/AttributedString.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/TextLayout.h"

#include <string>

class K3UnifiedErrorData : public k3platform::Object {
public:
    // The row stays the caller's (a row of the window's alert copy).
    explicit K3UnifiedErrorData(const AlertWithListData::MessageDetails* row);
    std::string className() const override { return "K3UnifiedErrorData"; }

    // The styled text; with highlighted, a copy in the colours of a selected row.
    const k3platform::AttributedString& textStorage() const { return m_text; }
    const k3platform::AttributedString& attributedString() const { return m_text; }
    k3platform::AttributedString attributedStringWhenHighlighted(bool highlighted) const;
    // The text laid out in a container of that size (tracking the cell).
    k3platform::TextLayout layoutInContainer(k3platform::Size size, bool highlighted) const;
    // The bytes that answer clicks: the blank that ends the sub-heading, then the link text.
    k3platform::Range linkRange() const;

    const std::string& stringValue() const { return heading; }
    double requiredHeightForWidth(double) const { return -1.0; }

    std::string heading;     // the row's heading and a line break
    std::string subHeading;  // the row's sub-heading and a blank
    std::string linkText;
    const AlertWithListData::MessageDetails* unifiedErrorMessage = nullptr;
    bool isClickedState = false;

private:
    k3platform::AttributedString m_text;
};
