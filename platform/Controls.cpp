/*
 * Measures and draws buttons and text fields, and writes the dump text of these and of image
 * views. A button leaves its title, state, size and drawing to a shared cell, which points back to
 * it through a raw pointer that the button sets and clears. A text field fills in its own font and
 * colour on a copy when it measures or draws, so the stored text stays as it was set.
 */
#include "platform/Controls.h"

#include "platform/TextLayout.h"

namespace k3platform {
namespace {
std::string quoted(const std::string& s) { return "\"" + s + "\""; }
} // namespace

AttributedString ButtonCell::attributedTitle() const {
    touch();
    TextAttributes a;
    a.font = m_font;
    return AttributedString(m_title, a);
}

Rect ButtonCell::titleRectForBounds(const Rect& bounds) const { touch(); return insetRect(bounds, 2, 2); }

Size ButtonCell::cellSize() const {
    touch();
    const TextSize t = measureText(m_title, m_font);
    return {t.width + 12, t.height + 6};
}

Size ButtonCell::cellSizeForBounds(const Rect&) const { touch(); return cellSize(); }

void ButtonCell::drawWithFrame(const Rect& frame, View* controlView) {
    touch();
    drawBezelWithFrame(frame, controlView);
    drawTitle(attributedTitle(), titleRectForBounds(frame), controlView);
}

Rect ButtonCell::drawTitle(const AttributedString& title, const Rect& frame, View*) {
    touch();
    // Without a current context nothing is drawn, but the frame is still returned.
    if (GraphicsContext* ctx = GraphicsContext::current()) ctx->drawText(title, frame);
    return frame;
}

void ButtonCell::drawBezelWithFrame(const Rect&, View*) { touch(); }

Button::Button(Rect frame, std::string title, std::string className)
    : View(frame, std::move(className)), m_cell(std::make_shared<ButtonCell>(std::move(title))) {
    touch();
    m_cell->setControlView(this);
}

Button::~Button() {
    touch();
    // The cell is shared and can outlive this button or belong to another one by now, so the back
    // pointer is cleared only while it still names this button.
    if (m_cell && m_cell->controlView() == this) m_cell->setControlView(nullptr);
}

void Button::setCell(std::shared_ptr<ButtonCell> cell) {
    touch();
    // Ignoring null keeps m_cell set, which the methods that use it without a check rely on.
    if (!cell) return;
    // Detaching comes before attaching, so passing the present cell again ends with its back
    // pointer set.
    if (m_cell && m_cell->controlView() == this) m_cell->setControlView(nullptr);
    // A new cell that brings its own title keeps it; the old title is copied only into an untitled
    // one.
    if (cell->title().empty() && m_cell) cell->setTitle(m_cell->title());
    m_cell = std::move(cell);
    m_cell->setControlView(this);
}

bool Button::performClick() {
    touch();
    if (!m_enabled || isHiddenOrHasHiddenAncestor()) return false;
    // An accepted click is counted, and true returned, even when no action is set.
    ++m_clicks;
    if (m_action) {
        auto action = m_action;  // the action may replace itself
        action(*this);
    }
    return true;
}

void Button::sizeToFit() {
    touch();
    const Size s = m_cell->cellSize();
    // A positive height is kept. With a natural size of 52 by 22, a frame of 100 by 30 becomes 52
    // by 30, and one of 100 by 0 becomes 52 by 22.
    setFrameSize({s.width, frame().size.height > 0 ? frame().size.height : s.height});
}

void Button::drawRect(GraphicsContext& ctx, const Rect&) {
    touch();
    // The cell's drawTitle() looks up the current context instead of taking one, so ctx has to be
    // current before the cell draws.
    ScopedCurrentContext current(ctx);
    m_cell->drawWithFrame(bounds(), this);
}

void Button::mouseDown(const Event&) { touch(); performClick(); }

std::string Button::dumpAttributes() const {
    touch();
    std::string out = "title=" + quoted(title());
    if (!m_enabled) out += " disabled";
    if (state() != kStateOff) out += " state=" + std::to_string(state());
    if (!m_imageName.empty()) out += " image=" + quoted(m_imageName);
    return out;
}

TextField::TextField(Rect frame, std::string text, std::string className)
    : View(frame, std::move(className)), m_text(std::move(text)) { touch(); }

Rect TextField::titleRectForBounds(const Rect& bounds) const { touch(); return insetRect(bounds, 2, 0); }

AttributedString TextField::displayedText() const {
    touch();
    AttributedString text = m_text;
    // The runs come from the unchanged m_text while the edits go to the copy. Font and colour are
    // tested apart, so a run with its own font but no colour keeps the font and gains the field's
    // colour.
    for (const auto& run : m_text.runs()) {
        if (!run.attributes.font) text.setFont(run.range, m_font);
        if (!run.attributes.foregroundColor) text.setForegroundColor(run.range, m_textColor);
    }
    return text;
}

Size TextField::cellSizeForBounds(const Rect& bounds) const {
    touch();
    const Rect title = titleRectForBounds(bounds);
    const TextLayout layout(displayedText(), {title.size.width, TextLayout::kUnbounded}, 0, m_font);
    const Rect used = layout.usedRect();
    // The 4 gives back the 2 points taken from each side: bounds 100 wide leave 96 for wrapping,
    // and a used width of 80 is returned as 84.
    return {used.size.width + 4, used.size.height};
}

void TextField::drawRect(GraphicsContext& ctx, const Rect&) { touch(); ctx.drawText(displayedText(), titleRectForBounds(bounds())); }

std::string TextField::dumpAttributes() const {
    touch();
    std::string out = "text=" + quoted(stringValue());
    if (m_editable) out += " editable";
    return out;
}

std::string SecureTextField::dumpAttributes() const {
    touch();
    // The mask has a fixed length, so the dump tells whether there is text but not how long it is.
    return std::string("text=") + (stringValue().empty() ? "\"\"" : "\"***\"") + " secure";
}

std::shared_ptr<TextField> makeLabel(Rect frame, const std::string& text) {
    auto label = std::make_shared<TextField>(frame, text);
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    return label;
}

// With no image name the result is an empty string, not an empty image attribute.
std::string ImageView::dumpAttributes() const { touch(); return m_image.empty() ? std::string() : "image=" + quoted(m_image); }

} // namespace k3platform
