/*
 * Builds link text in m_temp, shows it in the field and resolves clicks on it. Each link call
 * styles one range, hands the whole text to the field, lays it out in a temporary text view and
 * adds a record for each rectangle found. Cursor rectangles come from those records, while a click
 * lays the text out again and compares the character index with the recorded ranges. The text has
 * to be set first, because styling calls do nothing without it. Fonts, colours, underline and
 * alignment must be chosen before the link calls, which read them once.
 */
#include "kit/KORHyperlinkTextField.h"

#include "kit/KORColor.h"
#include "platform/Workspace.h"
#include "styles/IStylesManager.h"
#include "utils/ProcessUtils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

using namespace k3platform;

namespace {
// Whether the text makes a URL at all: printable ASCII of the URL character set,
// percent signs only as escapes. Empty text and text with blanks make none.
bool makesURL(const std::string& text) {
    if (text.empty()) return false;
    static const char* allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c) || std::strchr(allowed, c)) continue;
        // Both digits must exist: in "a%20" the sign at index 1 passes since 3 < 4, while "a%2"
        // fails since 3 < 3 is false. The digits themselves then pass as alphanumerics on the next
        // turns.
        if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            continue;
        }
        return false;
    }
    return true;
}

// No face gives no font, and the caller then leaves the range's font as it is.
std::optional<Font> fontIfExists(const std::optional<std::string>& face, double size) {
    if (!face) return std::nullopt;
    return Font::named(*face, size);
}

// The call's own result is not checked: a key for which nothing is written comes back as empty
// text, which setStyle takes as "not given".
std::string lookUp(IStylesManager* manager, const std::string& section, const char* key) {
    std::string value;
    manager->FindKeyInSection(section, key, value);
    return value;
}
} // namespace

KORHyperlinkTextField::KORHyperlinkTextField(Rect frame) : TextField(frame, {}, "KORHyperlinkTextField") {
    awakeFromNib();
}

// Also run by the constructor, so a field made in code starts the same way. The delegate, fontFace
// and fontSize are left untouched.
void KORHyperlinkTextField::awakeFromNib() {
    mAppletManager = nullptr;
    mStylesManager = nullptr;
    m_temp.reset();
    // Neither 1 (centre) nor 2 (right), so paragraphs come out left-aligned.
    textAlign = 3;
    urlTextColor = Color::orangeColor();
    urlUnderlineColor = Color::orangeColor();
    nonURLTextColor = Color::grayColor();
    nonURLUnderlineColor = Color::grayColor();
    setUnderLine = true;
    urlFontFace.reset();
    urlFontSize = 0;
    nonURLFontFace.reset();
    nonURLFontSize = 0;
    m_records.clear();
    setEditable(false);
    setSelectable(false);
}

bool KORHyperlinkTextField::setStringInTempAttributedString(const std::string& text) {
    m_temp = AttributedString(text);
    // The records hold ranges into the old text and would match wrong characters in the new one.
    // The field itself goes on showing its old text until the next link call.
    m_records.clear();
    return true;
}

// Covers the full text, so it also replaces fonts that earlier link calls set. Without a text only
// the face and size are remembered; a text set later does not pick them up.
void KORHyperlinkTextField::setFontInTempAttributedString(const std::string& face, double size) {
    fontFace = face;
    fontSize = size;
    if (!m_temp) return;
    const auto named = Font::named(face, size);
    m_temp->setFont(m_temp->fullRange(), named ? *named : Font::systemFont(size));
}

// Colours just the one range that find returns. The change stays in m_temp and reaches the field
// with the next link call.
void KORHyperlinkTextField::setColorInAttributedStringForString(const std::string& text, const Color& color) {
    if (!m_temp) return;
    const Range r = m_temp->find(text);
    if (r.location == kNotFound) return;
    m_temp->beginEditing();
    m_temp->setForegroundColor(r, color);
    m_temp->endEditing();
}

bool KORHyperlinkTextField::setContextInTempAttributedStringForString(const std::string& text,
                                                                      const std::optional<std::string>& url,
                                                                      bool isFileURL,
                                                                      const std::optional<std::string>& context,
                                                                      const std::optional<std::string>& componentID) {
    if (!m_temp) return false;
    const Range r = m_temp->find(text);
    if (r.location == kNotFound) return false;
    setContextInTempAttributedStringForRange(r, url, isFileURL, context, componentID);
    return true;
}

bool KORHyperlinkTextField::setContextInTempAttributedStringForRange(Range range, const std::optional<std::string>& url,
                                                                     bool isFileURL,
                                                                     const std::optional<std::string>& context,
                                                                     const std::optional<std::string>& componentID) {
    // Testing the location first keeps the subtraction from wrapping below zero, and not adding
    // location and length avoids overflow. With 10 characters, {8, 5} fails because 5 > 2, while
    // {10, 0} passes.
    if (!m_temp || range.location > m_temp->length() || range.length > m_temp->length() - range.location) return false;
    const std::string contextText = context.value_or(kNone);
    const std::string componentText = componentID.value_or(kNone);
    // A file link is the "file://" URL of its absolute path, percent-encoded,
    // also when it is clicked; "XXXX" stays the marker for none.
    const std::string fileURL = url && isFileURL ? Workspace::fileURL(*url) : std::string();
    const std::string urlText = !url ? kNone : isFileURL && *url != kNone ? fileURL : *url;

    m_temp->beginEditing();
    if (url) {
        if (isFileURL) {
            m_temp->setLink(range, fileURL);
        } else if (makesURL(*url)) {
            m_temp->setLink(range, *url);
        }
        if (const auto f = fontIfExists(urlFontFace, urlFontSize)) m_temp->setFont(range, f);
    } else {
        if (const auto f = fontIfExists(nonURLFontFace, nonURLFontSize)) m_temp->setFont(range, f);
    }
    const auto& textColor = url ? urlTextColor : nonURLTextColor;
    if (textColor) m_temp->setForegroundColor(range, textColor);
    if (setUnderLine) m_temp->setUnderline(range, 1, url ? urlUnderlineColor : nonURLUnderlineColor);
    ParagraphStyle paragraph;
    paragraph.alignment = textAlign == 1 ? TextAlignment::Center : textAlign == 2 ? TextAlignment::Right : TextAlignment::Left;
    m_temp->setParagraphStyle(range, paragraph);
    m_temp->endEditing();
    // Must come before textView(), which lays out the field's value and not m_temp.
    setAttributedStringValue(*m_temp);

    const auto view = textView();
    const TextLayout layout = view->layout();
    view->setSelectedRange(range);
    // A link laid out as several rectangles gets one record for each, all with the same range.
    // Records add up over the link calls until a new text clears them.
    for (const Rect& r : layout.rectsForRange(range)) {
        m_records.push_back({range, urlText, contextText, componentText, r});
    }
    return true;
}

// Gives the container the title rectangle's width and no height limit, so the text wraps as wide
// as the title area. If the first character has no font, the whole copy is laid out in the field's
// font.
std::shared_ptr<TextView> KORHyperlinkTextField::textView() const {
    AttributedString copy = attributedStringValue();
    if (!copy.empty() && !copy.attributesAt(0).font) copy.setFont(copy.fullRange(), font());
    auto view = std::make_shared<TextView>(titleRectForBounds(bounds()));
    view->setContainerSize({view->frame().size.width, TextLayout::kUnbounded});
    view->setTextStorage(std::move(copy));
    return view;
}

// Layout y grows downwards from the title's top edge, field y upwards. With a title at minX 2 and
// maxY 22, a layout rectangle at (10, 0) with height 14 lands at (12, 8).
Rect KORHyperlinkTextField::fieldRectForLayoutRect(const Rect& r) const {
    const Rect title = titleRectForBounds(bounds());
    return makeRect(title.minX() + r.minX(), title.maxY() - r.maxY(), r.size.width, r.size.height);
}

void KORHyperlinkTextField::resetCursorRects() {
    discardCursorRects();
    TextField::resetCursorRects();
    for (const auto& record : m_records) addCursorRect(fieldRectForLayoutRect(record.rect), "pointingHand");
}

void KORHyperlinkTextField::mouseDown(const Event& event) {
    const auto view = textView();
    const Point inField = convertPointFromWindow(event.locationInWindow);
    const Rect title = titleRectForBounds(bounds());
    // The reverse of fieldRectForLayoutRect: with a title maxY of 22, a click at field y 15 is at
    // layout y 7.
    const Point inLayout{inField.x - title.minX(), title.maxY() - inField.y};
    const size_t index = view->layout().characterIndexAtPoint(inLayout);
    // A click that hits no character ends here; the base class's handler is not called on any
    // path.
    if (index == kNotFound) return;
    const auto records = m_records;  // a delegate may rebuild the text
    for (const auto& record : records) {
        if (!record.range.contains(index)) continue;
        if (record.url != kNone) {
            // Through the module's one opener, which refuses what it must not open.
            if (makesURL(record.url)) BrennUtils::ProcessUtils::OpenURL(record.url, false);
            return;
        }
        std::map<std::string, std::string> eventMap{{"event", "click"}};
        if (record.context != kNone) eventMap["context"] = record.context;
        if (record.componentID != kNone) eventMap["componentID"] = record.componentID;
        // The delegate is held as a plain Object, so the cast finds out whether it takes events;
        // with no delegate it yields null.
        if (auto* delegate = dynamic_cast<KORHyperlinkTextFieldProtocol*>(hyperlinkDelegate())) {
            const bool handled = delegate->UpdateEventData(&eventMap);
            // While mAppletManager is null, a delegate gets a single event whatever it answers.
            // Without a delegate the loop goes on to the next record that contains the index.
            if (handled || !mAppletManager) return;
        } else if (mAppletManager) {
            return;
        }
    }
}

// Keys that are absent or empty keep the current values. The main font goes straight onto the text
// under construction, the link settings only into later link calls, so this belongs between
// setting the text and adding links.
void KORHyperlinkTextField::setStyle(const std::string& section, IStylesManager* styleManager) {
    if (!styleManager) return;
    const std::string height = lookUp(styleManager, section, "FontHeight");
    const double size = height.empty() ? 12.0 : std::strtof(height.c_str(), nullptr);
    const std::string face = lookUp(styleManager, section, "FontFace");
    if (!face.empty()) setFontInTempAttributedString(face, size);
    const std::string urlHeight = lookUp(styleManager, section, "URLFontHeight");
    // The face counts only together with a height: URLFontFace without URLFontHeight is not even
    // looked up. The non-URL pair below works the same way.
    if (!urlHeight.empty()) {
        urlFontSize = std::strtof(urlHeight.c_str(), nullptr);
        const std::string urlFace = lookUp(styleManager, section, "URLFontFace");
        if (!urlFace.empty()) urlFontFace = urlFace;
    }
    const std::string nonUrlHeight = lookUp(styleManager, section, "NonURLFontHeight");
    if (!nonUrlHeight.empty()) {
        nonURLFontSize = std::strtof(nonUrlHeight.c_str(), nullptr);
        const std::string nonUrlFace = lookUp(styleManager, section, "NonURLFontFace");
        if (!nonUrlFace.empty()) nonURLFontFace = nonUrlFace;
    }
    if (const auto v = lookUp(styleManager, section, "TextColorInHEX"); !v.empty()) setTextColor(KORColor::colorWithHexValue(v));
    if (const auto v = lookUp(styleManager, section, "UrlTextColor"); !v.empty()) urlTextColor = KORColor::colorWithHexValue(v);
    if (const auto v = lookUp(styleManager, section, "UrlUnderlineColor"); !v.empty()) {
        urlUnderlineColor = KORColor::colorWithHexValue(v);
    }
    if (const auto v = lookUp(styleManager, section, "NonUrlTextColor"); !v.empty()) {
        nonURLTextColor = KORColor::colorWithHexValue(v);
    }
    if (const auto v = lookUp(styleManager, section, "NonUrlUnderlineColor"); !v.empty()) {
        nonURLUnderlineColor = KORColor::colorWithHexValue(v);
    }
    // Only "1" turns underlining on; any other non-empty text turns it off.
    if (const auto v = lookUp(styleManager, section, "SetFontUnderLine"); !v.empty()) setUnderLine = v == "1";
    if (const auto v = lookUp(styleManager, section, "TextAlign"); !v.empty()) textAlign = std::atoi(v.c_str());
    setNeedsDisplay(true);
}

bool KORHyperlinkTextField::UpdateEventData(std::map<std::string, std::string>*) { return true; }
