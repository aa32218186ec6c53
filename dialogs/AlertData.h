// A single alert, bar or scrim request that the web UI shows (XML root
// "AlertData"); the module reads it, may fill its texts and passes it on.
#pragma once

#include <string>

#include "dialogs/ActionReceiverClientInfo.h"

class AlertData {
public:
    enum class AlertIconType : int { Warn = 0, Panel = 1 };
    enum class ScrimType : int {
        Modal = 0,
        HideModal = 1,
        HideNoNetwork = 2,
        NoNetwork = 3,
        Signin = 4,
        Generic = 5,
        NoNetworkRetryAfter = 6
    };

    AlertData() = default;
    // Never fails: text that does not parse leaves the default record.
    explicit AlertData(const std::string& xml);

    // "" when the document cannot be created.
    std::string toXmlString() const;

    static AlertIconType getAlertIconTypeFromString(const std::string& text);
    static ScrimType getScrimTypeFromString(const std::string& text);
    static std::string getStringOfAlertIconType(AlertIconType value);
    static std::string getStringOfScrimType(ScrimType value);

    ScrimType visibilityState = ScrimType::NoNetwork;  // passed on, not acted on
    bool showIcon = false;
    AlertIconType iconType = AlertIconType::Panel;
    std::string titleText;  // written, never read: the module's own handlers set it
    std::string alertText;
    bool isModal = false;
    std::string onActionMessage;
    std::string context;
    std::string okText;
    std::string cancelText;
    ActionReceiverClientInfo client;
    // The payload parsed and its root is "AlertData": the record was read from it.
    bool readable = false;
};
