// Windows and panels. Plain state (frame, title, level, style, alpha, visible,
// key) that the module drives as it would drive the platform's windows; every
// live window is known to the screen dump, visible ones front to back.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Screen.h"
#include "platform/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace k3platform {

// Style mask bits.
inline constexpr unsigned kWindowStyleBorderless = 0;
inline constexpr unsigned kWindowStyleTitled = 1;
inline constexpr unsigned kWindowStyleClosable = 2;
inline constexpr unsigned kWindowStyleMiniaturizable = 4;
inline constexpr unsigned kWindowStyleResizable = 8;
inline constexpr unsigned kWindowStyleFullSizeContentView = 0x8000;
inline constexpr unsigned kWindowStyleDefault =
    kWindowStyleTitled | kWindowStyleClosable | kWindowStyleMiniaturizable | kWindowStyleResizable;

// Window levels.
inline constexpr int kNormalWindowLevel = 0;
inline constexpr int kFloatingWindowLevel = 3;
inline constexpr int kModalPanelWindowLevel = 8;
inline constexpr int kStatusWindowLevel = 25;
inline constexpr int kPopUpMenuWindowLevel = 101;

inline constexpr double kTitleBarHeight = 22.0;

class Window;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) {}
    virtual void windowDidChangeBackingProperties(Window&) {}
};

class Window : public Object {
public:
    explicit Window(Rect contentRect = {}, unsigned styleMask = kWindowStyleDefault,
                    std::string className = "NSWindow");
    ~Window() override;

    std::string className() const override { return m_className; }
    void setClassName(std::string name) { touch(); m_className = std::move(name); }

    // Frame, with every change recorded (display and animate flags included).
    Rect frame() const { touch(); return m_frame; }
    void setFrame(const Rect& frame, bool display, bool animate = false);
    void setFrameOrigin(Point origin) { touch(); setFrame(Rect{origin, m_frame.size}, false); }
    struct FrameChange {
        Rect frame;
        bool display;
        bool animate;
    };
    const std::vector<FrameChange>& frameChanges() const { touch(); return m_frameChanges; }
    // A titled window without full-size content has a 22-point title bar on top.
    Rect contentRectForFrameRect(const Rect& frame) const;
    Rect frameRectForContentRect(const Rect& content) const;

    const std::string& title() const { touch(); return m_title; }
    void setTitle(std::string t) { touch(); m_title = std::move(t); }
    int level() const { touch(); return m_level; }
    void setLevel(int level) { touch(); m_level = level; }
    unsigned styleMask() const { touch(); return m_styleMask; }
    void setStyleMask(unsigned mask) { touch(); m_styleMask = mask; }
    double alphaValue() const { touch(); return m_alpha; }
    void setAlphaValue(double a) { touch(); m_alpha = a; }
    bool isOpaque() const { touch(); return m_opaque; }
    void setOpaque(bool o) { touch(); m_opaque = o; }
    Size minSize() const { touch(); return m_minSize; }
    void setMinSize(Size s) { touch(); m_minSize = s; }
    int windowNumber() const { touch(); return m_number; }

    // Ordering and key state.
    bool isVisible() const { touch(); return m_visible; }
    bool isKeyWindow() const;
    void orderFront();
    void orderOut();
    void makeKeyWindow();
    void makeKeyAndOrderFront();
    // Asks the delegate, then closes.
    void performClose();
    // Tells the delegate and observers that the window will close, then orders it out.
    void close();
    int closeCount() const { touch(); return m_closeCount; }

    // Content.
    const std::shared_ptr<View>& contentView() const { touch(); return m_contentView; }
    void setContentView(std::shared_ptr<View> view);
    View* firstResponder() const { touch(); return isLive(m_firstResponder) ? m_firstResponder : nullptr; }
    // Null, or a view in this window; anything else is refused.
    bool makeFirstResponder(View* view);

    // Spaces and screens.
    bool isOnActiveSpace() const { touch(); return m_onActiveSpace; }
    void setOnActiveSpace(bool on) { touch(); m_onActiveSpace = on; }
    std::optional<Screen> screen() const;
    double backingScaleFactor() const;

    WindowDelegate* delegate() const { touch(); return m_delegate; }
    void setDelegate(WindowDelegate* d) { touch(); m_delegate = d; }

    // Sheets: one at a time; endSheet calls the completion with the code.
    void beginSheet(std::shared_ptr<Window> sheet, std::function<void(int)> completion);
    void endSheet(Window& sheet, int code);
    Window* attachedSheet() const { touch(); return m_sheet.get(); }
    Window* sheetParent() const { touch(); return m_sheetParent; }

    void display() { touch(); ++m_displayCount; }
    int displayCount() const { touch(); return m_displayCount; }

    virtual std::string dumpAttributes() const { return {}; }

    // Every live window, in creation order; the visible ones front to back.
    static std::vector<Window*> allWindows();
    static std::vector<Window*> orderedWindows();
    static Window* keyWindow();
    static Window* withNumber(int number);

private:
    friend class View;
    void removeFromOrder();

    std::string m_className;
    Rect m_frame;
    std::vector<FrameChange> m_frameChanges;
    std::string m_title;
    int m_level = kNormalWindowLevel;
    unsigned m_styleMask;
    double m_alpha = 1.0;
    bool m_opaque = true;
    Size m_minSize;
    int m_number;
    bool m_visible = false;
    int m_closeCount = 0;
    std::shared_ptr<View> m_contentView;
    View* m_firstResponder = nullptr;
    bool m_onActiveSpace = true;
    WindowDelegate* m_delegate = nullptr;
    std::shared_ptr<Window> m_sheet;
    std::function<void(int)> m_sheetCompletion;
    Window* m_sheetParent = nullptr;
    int m_displayCount = 0;
};

class Panel : public Window {
public:
    explicit Panel(Rect contentRect = {}, unsigned styleMask = kWindowStyleTitled | kWindowStyleClosable,
                   std::string className = "NSPanel")
        : Window(contentRect, styleMask, std::move(className)) {}
    bool isFloatingPanel() const { touch(); return m_floating; }
    void setFloatingPanel(bool on) {
        m_floating = on;
        setLevel(on ? kFloatingWindowLevel : kNormalWindowLevel);
    }
    bool becomesKeyOnlyIfNeeded() const { touch(); return m_keyOnlyIfNeeded; }
    void setBecomesKeyOnlyIfNeeded(bool on) { touch(); m_keyOnlyIfNeeded = on; }

private:
    bool m_floating = false;
    bool m_keyOnlyIfNeeded = false;
};

} // namespace k3platform
