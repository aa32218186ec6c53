/*
 * Runs a modal alert made of buttons, texts, an icon and an optional accessory view. runModal lays
 * the panel out afresh, opens a modal session and waits in it; a button's action stops that
 * session with the button's code, which becomes the result. m_session ties the two together and is
 * zero while the alert is not running, so clicks then have no effect.
 */
#include "platform/Alert.h"

#include <algorithm>

namespace k3platform {
namespace {
const char* styleName(AlertStyle s) {
    switch (s) {
    case AlertStyle::Warning: return "warning";
    case AlertStyle::Informational: return "informational";
    case AlertStyle::Critical: return "critical";
    }
    return "?";
}

// The alert's panel shows the alert's style in the screen dump.
class AlertPanel : public Panel {
public:
    explicit AlertPanel(const Alert& alert)
        : Panel(makeRect(0, 0, Alert::kContentWidth, 120), kWindowStyleTitled, "NSAlertPanel"), m_alert(alert) {}
    std::string dumpAttributes() const override { return std::string("style=") + styleName(m_alert.alertStyle()); }

private:
    // The alert owns this panel through m_window, so the reference does not outlive its target in
    // use.
    const Alert& m_alert;
};

std::vector<Alert*>& runningAlerts() {
    static auto* v = new std::vector<Alert*>;  // outlives objects destroyed during static destruction
    return *v;
}
} // namespace

Alert::Alert() { touch(); }

Alert::~Alert() {
    touch();
    auto& v = runningAlerts();
    // Removes every entry, since nested runs can list the same alert more than once.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

Button* Alert::addButtonWithTitle(const std::string& title) {
    touch();
    auto button = std::make_shared<Button>(Rect{}, title);
    // Codes follow the order of adding: the first button gets the base code, the third gets the
    // base plus 2.
    const int code = kAlertFirstButtonReturn + static_cast<int>(m_buttons.size());
    button->setTag(code);
    // The first button answers to Return even when its title is "Cancel".
    if (m_buttons.empty()) {
        button->setKeyEquivalent("\r");
    } else if (title == "Cancel") {
        button->setKeyEquivalent("\x1b");
    }
    button->setAction([this, code](Button&) {
        if (m_session) ModalSessions::stopSession(m_session, code);
    });
    m_buttons.push_back(button);
    return button.get();
}

Window& Alert::window() {
    touch();
    if (!m_window) {
        m_window = std::make_unique<AlertPanel>(*this);
        m_window->setLevel(kModalPanelWindowLevel);
    }
    return *m_window;
}

void Alert::layout() {
    touch();
    Window& w = window();
    auto content = std::make_shared<View>();
    const double width = w.contentRectForFrameRect(w.frame()).size.width;
    // 64 on the left for the icon column plus 20 on the right; a width of 420 leaves 336 for text.
    const double textWidth = std::max(0.0, width - 84);
    const Font messageFont = Font::boldSystemFont(13);
    const Font infoFont = Font::systemFont(11);
    // Laid out from the bottom: buttons, accessory, informative text, message.
    double y = 20;
    double x = width - 20;
    double buttonHeight = 0;
    for (auto& b : m_buttons) {
        // On a second run the button still sits in the previous content view.
        b->removeFromSuperview();
        b->sizeToFit();
        const Size s = b->cell()->cellSize();
        // Buttons go from right to left, at least 80 wide and 12 apart: at width 420 two narrow
        // ones start at x 320 and 228, the first added being rightmost.
        x -= std::max(s.width, 80.0);
        b->setFrame(makeRect(x, y, std::max(s.width, 80.0), s.height));
        buttonHeight = std::max(buttonHeight, s.height);
        x -= 12;
    }
    y += buttonHeight + 12;
    if (m_accessory) {
        m_accessory->removeFromSuperview();
        m_accessory->setFrameOrigin({64, y});
        y += m_accessory->frame().size.height + 12;
    }
    auto info = makeLabel({}, m_informative);
    info->setIdentifier("informativeText");
    info->setFont(infoFont);
    info->setFrame(makeRect(64, y, textWidth, measureText(m_informative, infoFont).height));
    y += info->frame().size.height + 8;
    auto message = makeLabel({}, m_message);
    message->setIdentifier("messageText");
    message->setFont(messageFont);
    message->setFrame(makeRect(64, y, textWidth, measureText(m_message, messageFont).height));
    y += message->frame().size.height + 20;
    // y already includes the top margin of 20, so the icon's top, y - 84 + 64, lines up with the
    // message's top.
    auto icon = std::make_shared<ImageView>(makeRect(20, y - 84, 64, 64));
    icon->setImageName(m_icon);
    content->addSubview(icon);
    content->addSubview(message);
    content->addSubview(info);
    if (m_accessory) content->addSubview(m_accessory);
    for (auto& b : m_buttons) content->addSubview(b);
    // Centred on the main screen, a little above the middle.
    Rect frame = w.frameRectForContentRect(makeRect(0, 0, width, y));
    if (const auto screen = Screen::mainScreen()) {
        // On a visible area 1000 high starting at 0, a panel 200 high gets its origin at 600 - 100
        // = 500.
        frame.origin = {screen->visibleFrame.midX() - frame.size.width / 2,
                        screen->visibleFrame.minY() + screen->visibleFrame.size.height * 0.6 - frame.size.height / 2};
    }
    w.setFrame(frame, false);
    w.setContentView(content);
    w.setTitle(m_message);
}

int Alert::runModal() {
    touch();
    // Without a button there would be none whose click could end the session.
    if (m_buttons.empty()) addButtonWithTitle("OK");
    layout();
    Window& w = window();
    w.makeKeyAndOrderFront();
    runningAlerts().push_back(this);
    // Kept so that a run started inside another run of this alert gives the outer session back
    // afterwards.
    const uint64_t outer = m_session;
    m_session = ModalSessions::nextSessionId();
    const int code = ModalSessions::run(ModalKind::Alert, this, &w, "alert \"" + m_message + "\"",
                                        kAlertFirstButtonReturn);
    m_session = outer;
    auto& v = runningAlerts();
    // Searches from the back to drop only the newest entry; std::next(it).base() is the forward
    // iterator to that same element.
    if (auto it = std::find(v.rbegin(), v.rend(), this); it != v.rend()) v.erase(std::next(it).base());
    w.orderOut();
    m_lastResponse = code;
    return code;
}

bool Alert::pressButton(size_t index) {
    touch();
    // False when the alert is not running or has no such button.
    if (!m_session || index >= m_buttons.size()) return false;
    return m_buttons[index]->performClick();
}

std::vector<Alert*> Alert::running() { return runningAlerts(); }

} // namespace k3platform
