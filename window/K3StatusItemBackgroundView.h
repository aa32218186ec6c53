// The status item's view: it holds the icon and hands a click to its controller.
#pragma once

#include "platform/View.h"

class K3WindowController;

class K3StatusItemBackgroundView : public k3platform::View {
public:
    explicit K3StatusItemBackgroundView(k3platform::Rect frame = {}) : View(frame, "K3StatusItemBackgroundView") {}

    // Not owned: the controller outlives the status item.
    K3WindowController* controller = nullptr;

    bool isHighlighted() const { return m_isHighlighted; }
    void setIsHighlighted(bool on);
    // The centre of the view's frame.
    k3platform::Point dropdownLocation() const;

    void mouseDown(const k3platform::Event& event) override;
    std::string dumpAttributes() const override;

private:
    bool m_isHighlighted = false;
};
