// Controls: button cells and buttons, text fields, image views. Cells measure
// with the fixed font metrics of Font.h and draw into the current graphics
// context. Geometry of the stand-in cells (documented, fixed):
//   - a button cell's title rectangle is its bounds inset by 2 on every side;
//     its natural size is the title's size plus 12 in width and 6 in height;
//   - a text field cell's title rectangle is its bounds inset by 2 horizontally;
//     its size for given bounds is the text wrapped in that rectangle's width
//     plus the 4 points of inset.
#pragma once

#include "platform/AttributedString.h"
#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace k3platform {

// Control states.
inline constexpr int kStateOff = 0;
inline constexpr int kStateOn = 1;
inline constexpr int kStateMixed = -1;

class ButtonCell : public Object {
public:
    explicit ButtonCell(std::string title = {}) : m_title(std::move(title)) {}
    std::string className() const override { return "NSButtonCell"; }

    const std::string& title() const { touch(); return m_title; }
    void setTitle(std::string t) { touch(); m_title = std::move(t); }
    // The title as attributed text: the cell's font over the whole title.
    virtual AttributedString attributedTitle() const;
    const Font& font() const { touch(); return m_font; }
    void setFont(Font f) { touch(); m_font = std::move(f); }
    bool isHighlighted() const { touch(); return m_highlighted; }
    void setHighlighted(bool on) { touch(); m_highlighted = on; }
    int state() const { touch(); return m_state; }
    void setState(int s) { touch(); m_state = s; }
    View* controlView() const { touch(); return m_controlView; }
    void setControlView(View* v) { touch(); m_controlView = v; }

    virtual Rect titleRectForBounds(const Rect& bounds) const;
    virtual Size cellSize() const;
    virtual Size cellSizeForBounds(const Rect& bounds) const;

    // Bezel, then title. The plain cell draws no bezel; its title is drawn as text.
    virtual void drawWithFrame(const Rect& frame, View* controlView);
    virtual Rect drawTitle(const AttributedString& title, const Rect& frame, View* controlView);
    virtual void drawBezelWithFrame(const Rect& frame, View* controlView);

private:
    std::string m_title;
    Font m_font = Font::systemFont(13);
    bool m_highlighted = false;
    int m_state = kStateOff;
    View* m_controlView = nullptr;
};

class Button : public View {
public:
    using Action = std::function<void(Button&)>;
    explicit Button(Rect frame = {}, std::string title = {}, std::string className = "NSButton");
    ~Button() override;

    const std::string& title() const { touch(); return m_cell->title(); }
    void setTitle(std::string t) { touch(); m_cell->setTitle(std::move(t)); }
    int state() const { touch(); return m_cell->state(); }
    void setState(int s) { touch(); m_cell->setState(s); }
    bool isEnabled() const { touch(); return m_enabled; }
    void setEnabled(bool on) { touch(); m_enabled = on; }
    const std::string& keyEquivalent() const { touch(); return m_keyEquivalent; }
    void setKeyEquivalent(std::string k) { touch(); m_keyEquivalent = std::move(k); }
    const std::string& imageName() const { touch(); return m_imageName; }
    void setImageName(std::string n) { touch(); m_imageName = std::move(n); }
    void setAction(Action a) { touch(); m_action = std::move(a); }
    bool hasAction() const { touch(); return static_cast<bool>(m_action); }

    const std::shared_ptr<ButtonCell>& cell() const { touch(); return m_cell; }
    // Keeps the title; the cell's control view becomes this button.
    void setCell(std::shared_ptr<ButtonCell> cell);

    // A click: the action runs when the button is enabled and visible. Returns whether it ran.
    bool performClick();
    int clickCount() const { touch(); return m_clicks; }
    // Width grown or shrunk to the cell's natural size, keeping the origin.
    void sizeToFit();

    void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
    void mouseDown(const Event& event) override;
    std::string dumpAttributes() const override;

private:
    std::shared_ptr<ButtonCell> m_cell;
    bool m_enabled = true;
    std::string m_keyEquivalent;
    std::string m_imageName;
    Action m_action;
    int m_clicks = 0;
};

class TextField : public View {
public:
    explicit TextField(Rect frame = {}, std::string text = {}, std::string className = "NSTextField");

    // Setting the plain string drops the attributes; setting attributed text sets the string too.
    const std::string& stringValue() const { touch(); return m_text.string(); }
    void setStringValue(const std::string& s) { touch(); m_text = AttributedString(s); }
    const AttributedString& attributedStringValue() const { touch(); return m_text; }
    void setAttributedStringValue(const AttributedString& s) { touch(); m_text = s; }

    bool isEditable() const { touch(); return m_editable; }
    void setEditable(bool on) { touch(); m_editable = on; }
    bool isSelectable() const { touch(); return m_selectable; }
    void setSelectable(bool on) { touch(); m_selectable = on; }
    bool isBezeled() const { touch(); return m_bezeled; }
    void setBezeled(bool on) { touch(); m_bezeled = on; }
    bool drawsBackground() const { touch(); return m_drawsBackground; }
    void setDrawsBackground(bool on) { touch(); m_drawsBackground = on; }
    const Font& font() const { touch(); return m_font; }
    void setFont(Font f) { touch(); m_font = std::move(f); }
    const Color& textColor() const { touch(); return m_textColor; }
    void setTextColor(Color c) { touch(); m_textColor = c; }
    TextAlignment alignment() const { touch(); return m_alignment; }
    void setAlignment(TextAlignment a) { touch(); m_alignment = a; }
    const std::string& placeholder() const { touch(); return m_placeholder; }
    void setPlaceholder(std::string p) { touch(); m_placeholder = std::move(p); }
    virtual bool isSecure() const { touch(); return false; }

    Rect titleRectForBounds(const Rect& bounds) const;
    // The size the text needs when wrapped in the bounds' width (title rectangle, no
    // padding), its height unbounded; ranges without a font use the field's.
    Size cellSizeForBounds(const Rect& bounds) const;
    // The text with the field's font and colour where it has none of its own.
    AttributedString displayedText() const;

    void drawRect(GraphicsContext& ctx, const Rect& dirty) override;
    std::string dumpAttributes() const override;

private:
    AttributedString m_text;
    bool m_editable = true;
    bool m_selectable = true;
    bool m_bezeled = true;
    bool m_drawsBackground = true;
    Font m_font = Font::systemFont(13);
    Color m_textColor = Color::blackColor();
    TextAlignment m_alignment = TextAlignment::Natural;
    std::string m_placeholder;
};

// A text field whose contents never show in a dump.
class SecureTextField : public TextField {
public:
    explicit SecureTextField(Rect frame = {}) : TextField(frame, {}, "NSSecureTextField") {}
    bool isSecure() const override { touch(); return true; }
    std::string dumpAttributes() const override;
};

// A label: a text field that is neither editable nor selectable, without bezel or background.
std::shared_ptr<TextField> makeLabel(Rect frame, const std::string& text);

enum class ImageAlignment { Center = 0, Top, TopLeft, TopRight, Left, Bottom, BottomLeft, BottomRight, Right };

class ImageView : public View {
public:
    explicit ImageView(Rect frame = {}, std::string className = "NSImageView") : View(frame, std::move(className)) {}
    // The name of the image shown; empty for none.
    const std::string& imageName() const { touch(); return m_image; }
    void setImageName(std::string name) { touch(); m_image = std::move(name); }
    ImageAlignment imageAlignment() const { touch(); return m_alignment; }
    void setImageAlignment(ImageAlignment a) { touch(); m_alignment = a; }
    int imageFrameStyle() const { touch(); return m_frameStyle; }
    void setImageFrameStyle(int s) { touch(); m_frameStyle = s; }
    std::string dumpAttributes() const override;

private:
    std::string m_image;
    ImageAlignment m_alignment = ImageAlignment::Center;
    int m_frameStyle = 0;
};

} // namespace k3platform
