// An alert with a heading, a secondary text, up to two buttons, an optional
// link and a list of message rows (XML root "AlertWithList").
#pragma once

#include <string>
#include <vector>

#include "dialogs/ActionReceiverClientInfo.h"

class AlertWithListData {
public:
    // Only Float is floating; every other kind goes through the modal display.
    enum class AlertType : int { Float = 0, Modal = 1, ModalNoTitle = 2, ModalNoTitleFloat = 3 };
    // Confirmation (3) has no text of its own and is written as "AppsError";
    // App is the only kind shown with the warning style.
    enum class AlertWithListIconType : int {
        AppsError = 0, FontsError = 1, FilesError = 2, Confirmation = 3, App = 4
    };
    enum class AlertTextIcon : int { None = 0, Warning = 1 };

    struct MessageDetails {
        std::string heading;
        std::string subHeading;
        std::string linkText;        // only rows with a link text answer clicks
        std::string context;
        std::string onActionMessage;
        AlertTextIcon iconText = AlertTextIcon::None;  // XML child "iconType"
    };

    AlertWithListData() = default;
    // Never fails: text that does not parse leaves the default record.
    explicit AlertWithListData(const std::string& xml);

    // "" when the document cannot be created.
    std::string toXmlString() const;

    void addMessageDetails(const MessageDetails& row) { messages.push_back(row); }

    static AlertType getAlertTypeFromString(const std::string& text);
    static AlertWithListIconType getIconTypeFromString(const std::string& text);
    static AlertTextIcon getIconTextTypeFromString(const std::string& text);
    static std::string getStringOfAlertType(AlertType value);
    static std::string getStringOfIconType(AlertWithListIconType value);
    static std::string getStringOfIconTextType(AlertTextIcon value);

    AlertType type = AlertType::Modal;
    std::string title;       // carried, not displayed
    std::string heading;
    std::string subHeading;
    std::string picture;     // carried, not displayed
    AlertWithListIconType iconType = AlertWithListIconType::AppsError;
    std::string onActionMessage;   // reply name, or its prefix before the button identifier
    std::string context;           // reply payload
    bool sendViaMainThread = false;
    std::string okText;
    std::string cancelText;        // empty: no second button
    std::string tertiatyButtonText;  // carried, not displayed
    std::string linkText;          // "XXXX" stands for the localised help-link text
    ActionReceiverClientInfo client;
    std::vector<MessageDetails> messages;
    // The payload parsed and its root is "AlertWithList": the record was read from it.
    bool readable = false;
};
