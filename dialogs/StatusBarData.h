// The status bar that the web UI draws in the main view (XML root "StatusBar").
#pragma once

#include <string>

#include "dialogs/ActionReceiverClientInfo.h"

class StatusBarData {
public:
    enum class ImageType : int { None = 0, Spinner = 1, Pause = 2 };
    // Text is written but never read: the text "text" reads as None.
    enum class ActionType : int { None = 0, Pause = 1, Resume = 2, Text = 3 };

    StatusBarData() = default;
    // Text that does not parse leaves the defaults; a missing element reads as empty text.
    explicit StatusBarData(const std::string& xml);

    // "" when the document cannot be created.
    std::string toXmlString() const;

    static ImageType getImageTypeFromString(const std::string& text);
    static ActionType getActionTypeFromString(const std::string& text);
    static std::string getStringOfImageType(ImageType value);
    static std::string getStringOfActionType(ActionType value);

    ImageType imageType = ImageType::None;
    std::string message;
    std::string progress;  // text, not a number
    ActionType actionType = ActionType::None;
    std::string actionText;
    ActionReceiverClientInfo client;
    std::string onActionMessage;  // sent when the action is clicked
    std::string context;          // its payload
    // The payload parsed and its root is "StatusBar": the record was read from it.
    bool readable = false;
};
