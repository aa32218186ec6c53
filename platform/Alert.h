// Alerts: message and informative text, ordered buttons (the first answers
// kAlertFirstButtonReturn = 1000, the next 1001, ...), a style, an icon and an
// optional accessory view. runModal shows the alert's panel and runs a modal
// session for it (ModalSession.h); pressing a button ends that session with
// the button's code.
#pragma once

#include "platform/Controls.h"
#include "platform/ModalSession.h"
#include "platform/Object.h"
#include "platform/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace k3platform {

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

class Alert : public Object {
public:
    static constexpr double kContentWidth = 420.0;

    Alert();
    ~Alert() override;
    std::string className() const override { return "NSAlert"; }

    const std::string& messageText() const { touch(); return m_message; }
    void setMessageText(std::string t) { touch(); m_message = std::move(t); }
    const std::string& informativeText() const { touch(); return m_informative; }
    void setInformativeText(std::string t) { touch(); m_informative = std::move(t); }
    AlertStyle alertStyle() const { touch(); return m_style; }
    void setAlertStyle(AlertStyle s) { touch(); m_style = s; }
    const std::string& iconName() const { touch(); return m_icon; }
    void setIconName(std::string name) { touch(); m_icon = std::move(name); }
    const std::shared_ptr<View>& accessoryView() const { touch(); return m_accessory; }
    void setAccessoryView(std::shared_ptr<View> v) { touch(); m_accessory = std::move(v); }

    // The first button answers with Return, a button titled "Cancel" with Escape.
    Button* addButtonWithTitle(const std::string& title);
    const std::vector<std::shared_ptr<Button>>& buttons() const { touch(); return m_buttons; }

    // The panel the alert is shown in (laid out anew by each runModal).
    Window& window();

    // Blocks in a modal session until a button is pressed or the session is stopped.
    int runModal();
    bool isRunning() const { touch(); return m_session != 0; }
    // A user press of button index (0-based); false when the alert is not running or has no such button.
    bool pressButton(size_t index);
    int lastResponse() const { touch(); return m_lastResponse; }

    // The alerts that are running now, outermost first.
    static std::vector<Alert*> running();

private:
    void layout();

    std::string m_message;
    std::string m_informative;
    AlertStyle m_style = AlertStyle::Warning;
    std::string m_icon = "NSApp";
    std::shared_ptr<View> m_accessory;
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::unique_ptr<Panel> m_window;
    uint64_t m_session = 0;
    int m_lastResponse = 0;
};

} // namespace k3platform
