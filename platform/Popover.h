// Popovers. Shown relative to a rectangle of a view, the popover puts its
// content view controller's view into a window of its own hanging below (or
// beside) the anchor. performClose asks the delegate first; the user can drag
// a detachable popover off into the delegate's detached window.
#pragma once

#include "platform/Object.h"
#include "platform/View.h"
#include "platform/Window.h"

#include <memory>
#include <optional>
#include <vector>
#include <string>

namespace k3platform {

enum class PopoverBehavior { ApplicationDefined = 0, Transient = 1, Semitransient = 2 };
// Edges, numbered as the platform numbers rectangle edges.
inline constexpr int kMinXEdge = 0;
inline constexpr int kMinYEdge = 1;
inline constexpr int kMaxXEdge = 2;
inline constexpr int kMaxYEdge = 3;

inline constexpr const char* kPopoverCloseReasonStandard = "NSPopoverCloseReasonStandard";
inline constexpr const char* kPopoverCloseReasonDetachToWindow = "NSPopoverCloseReasonDetachToWindow";

class Popover;

class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    virtual bool popoverShouldClose(Popover&) { return true; }
    virtual void popoverWillShow(Popover&) {}
    virtual void popoverDidShow(Popover&) {}
    virtual void popoverWillClose(Popover&) {}
    // reason: kPopoverCloseReasonStandard or kPopoverCloseReasonDetachToWindow.
    virtual void popoverDidClose(Popover&, const std::string& /*reason*/) {}
    virtual bool popoverShouldDetach(Popover&) { return false; }
    virtual Window* detachableWindowForPopover(Popover&) { return nullptr; }
};

class Popover : public Object {
public:
    Popover();
    ~Popover() override;
    std::string className() const override { return "NSPopover"; }

    const std::shared_ptr<ViewController>& contentViewController() const { touch(); return m_controller; }
    void setContentViewController(std::shared_ptr<ViewController> vc) { touch(); m_controller = std::move(vc); }
    // The content view's size unless set.
    Size contentSize() const;
    void setContentSize(Size s) { touch(); m_contentSize = s; }
    PopoverBehavior behavior() const { touch(); return m_behavior; }
    void setBehavior(PopoverBehavior b) { touch(); m_behavior = b; }
    bool animates() const { touch(); return m_animates; }
    void setAnimates(bool on) { touch(); m_animates = on; }
    const std::string& appearanceName() const { touch(); return m_appearance; }
    void setAppearanceName(std::string n) { touch(); m_appearance = std::move(n); }
    PopoverDelegate* delegate() const { touch(); return m_delegate; }
    void setDelegate(PopoverDelegate* d) { touch(); m_delegate = d; }

    bool isShown() const { touch(); return m_shown; }
    // The anchor: the rectangle in the view's coordinates, and the edge it hangs from.
    void showRelativeTo(const Rect& positioningRect, View* ofView, int preferredEdge);
    Rect positioningRect() const { touch(); return m_positioningRect; }
    View* positioningView() const { touch(); return isLive(m_positioningView) ? m_positioningView : nullptr; }
    int preferredEdge() const { touch(); return m_edge; }
    // The anchor in screen coordinates (at the last show).
    Rect anchorOnScreen() const { touch(); return m_anchorOnScreen; }

    // Asks the delegate; closes (reason standard) unless it refuses. Returns whether it closed.
    bool performClose();
    // Closes without asking.
    void close();
    // The user drags the popover off: when the delegate allows it, the popover closes with
    // the detach reason and the delegate's detachable window comes on screen where it was.
    bool detach();

    // The window the content is shown in while the popover is shown.
    Window& window() { touch(); return *m_window; }
    int showCount() const { touch(); return m_showCount; }

    // Every popover shown now.
    static std::vector<Popover*> shownPopovers();

private:
    void finishClose(const std::string& reason);

    std::shared_ptr<ViewController> m_controller;
    std::optional<Size> m_contentSize;
    PopoverBehavior m_behavior = PopoverBehavior::ApplicationDefined;
    bool m_animates = true;
    std::string m_appearance;
    PopoverDelegate* m_delegate = nullptr;
    bool m_shown = false;
    Rect m_positioningRect;
    View* m_positioningView = nullptr;
    int m_edge = kMinYEdge;
    Rect m_anchorOnScreen;
    std::unique_ptr<Window> m_window;
    int m_showCount = 0;
};

} // namespace k3platform
