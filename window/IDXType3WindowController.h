// The controller of the type-3 sign-in window (nib "IDXType3Window"), which
// hosts the identity service's page in a window of its own in place of the
// main window. It is its window's delegate: when the window closes, the page
// is detached and the embedded sign-in view comes back over the main window.
#pragma once

#include "platform/Window.h"

#include <memory>
#include <string>

class IDXType3WindowController : public k3platform::WindowDelegate {
public:
    // Becomes the window's delegate.
    explicit IDXType3WindowController(std::shared_ptr<k3platform::Window> window);
    ~IDXType3WindowController() override;
    IDXType3WindowController(const IDXType3WindowController&) = delete;
    IDXType3WindowController& operator=(const IDXType3WindowController&) = delete;

    k3platform::Window* window() const { return m_window.get(); }
    void windowDidLoad() {}
    void windowWillClose(k3platform::Window& window) override;

    // Kept for the nib's owner; nothing reads it.
    void initialiseParent(const std::string& parentViewPointer) { mParentViewPointer = parentViewPointer; }

private:
    std::shared_ptr<k3platform::Window> m_window;
    std::string mParentViewPointer;
};
