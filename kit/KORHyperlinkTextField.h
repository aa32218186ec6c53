// A non-editable text field with links. Its text is built in steps: a new text,
// then style and underline choices, then one call per link. A link with an
// address opens it in the default browser when clicked; a link without one
// (or with the address "XXXX", the marker for none) reports the click to the
// delegate as an event map. Fonts and colours may come from a style-sheet
// section. Link rectangles are kept in the layout's own (flipped) coordinates
// and turned into the field's coordinates for cursor rectangles and clicks.
#pragma once

#include "kit/KORHyperlinkTextFieldProtocol.h"
#include "platform/Controls.h"
#include "platform/TextView.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IStylesManager;

class KORHyperlinkTextField : public k3platform::TextField, public KORHyperlinkTextFieldProtocol {
public:
    static constexpr const char* kNone = "XXXX";

    struct LinkRecord {
        k3platform::Range range;
        std::string url;          // the address text (a file link's "file://" URL), or "XXXX"
        std::string context;      // or "XXXX"
        std::string componentID;  // or "XXXX"
        k3platform::Rect rect;    // one laid-out rectangle of the link
    };

    explicit KORHyperlinkTextField(k3platform::Rect frame = {});

    // Sets the start values and makes the field neither editable nor selectable.
    void awakeFromNib();

    bool setStringInTempAttributedString(const std::string& text);
    void setFontInTempAttributedString(const std::string& face, double size);
    void setColorInAttributedStringForString(const std::string& text, const k3platform::Color& color);
    // False when the text does not occur in the text under construction (nothing changes).
    bool setContextInTempAttributedStringForString(const std::string& text, const std::optional<std::string>& url,
                                                   bool isFileURL, const std::optional<std::string>& context,
                                                   const std::optional<std::string>& componentID);
    // False for a range that is not inside the text under construction.
    bool setContextInTempAttributedStringForRange(k3platform::Range range, const std::optional<std::string>& url,
                                                  bool isFileURL, const std::optional<std::string>& context,
                                                  const std::optional<std::string>& componentID);

    // A new text view laid out like the field.
    std::shared_ptr<k3platform::TextView> textView() const;
    void resetCursorRects() override;
    void mouseDown(const k3platform::Event& event) override;

    void setStyle(const std::string& section, IStylesManager* styleManager);
    void setFontUnderLine(bool on) { setUnderLine = on; }

    // The field answers the protocol itself: handled, and nothing else.
    bool UpdateEventData(std::map<std::string, std::string>* eventMap) override;

    // The delegate is held weakly: a destroyed delegate is never called.
    void setHyperlinkDelegate(k3platform::Object* delegate) { m_delegate = delegate; }
    k3platform::Object* hyperlinkDelegate() const { return k3platform::liveObject(m_delegate); }
    const std::vector<LinkRecord>& hyperlinkInfos() const { return m_records; }
    const std::optional<k3platform::AttributedString>& tempAttributedString() const { return m_temp; }
    void setTempAttributedString(std::optional<k3platform::AttributedString> s) { m_temp = std::move(s); }
    // A link rectangle in the field's own coordinates.
    k3platform::Rect fieldRectForLayoutRect(const k3platform::Rect& r) const;

    void* mAppletManager = nullptr;           // consulted by the click handling; nothing sets it
    IStylesManager* mStylesManager = nullptr;  // stored only
    int32_t textAlign = 3;
    std::optional<k3platform::Color> urlTextColor;
    std::optional<k3platform::Color> urlUnderlineColor;
    std::optional<k3platform::Color> nonURLTextColor;
    std::optional<k3platform::Color> nonURLUnderlineColor;
    bool setUnderLine = true;
    std::optional<std::string> fontFace;
    double fontSize = 0;
    std::optional<std::string> urlFontFace;
    double urlFontSize = 0;
    std::optional<std::string> nonURLFontFace;
    double nonURLFontSize = 0;

private:
    k3platform::Object* m_delegate = nullptr;
    std::optional<k3platform::AttributedString> m_temp;
    std::vector<LinkRecord> m_records;
};
