// The state of the menu-bar status icon and its count (XML root
// "NotificationIconData"). The icon type's text is also the suffix of the
// menu-bar icon's image name.
#pragma once

#include <string>

class NotificationIconData {
public:
    enum class NotificationIconType : int {
        Sync = 0, SyncError = 1, Badge = 2, SyncPaused = 3, Offline = 4, Normal = 5
    };

    NotificationIconData() = default;
    // Text that does not parse leaves the defaults; a missing element reads as empty text.
    explicit NotificationIconData(const std::string& xml);

    // "" when the document cannot be created.
    std::string toXmlString() const;

    static NotificationIconType getIconTypeFromString(const std::string& text);
    static std::string getStringOfIconType(NotificationIconType value);

    NotificationIconType iconType = NotificationIconType::Normal;
    bool showCount = false;
    int count = 0;
    // The payload parsed and its root is "NotificationIconData": the record was read from it.
    bool readable = false;
};
