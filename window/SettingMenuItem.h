// One entry of the settings menu. An entry owns its submenu's entries.
#pragma once

#include <memory>
#include <string>
#include <vector>

class SettingMenuItem {
public:
    // The displayName of a separator.
    static const std::string SEPARATOR;

    SettingMenuItem() = default;
    SettingMenuItem(const SettingMenuItem&) = delete;
    SettingMenuItem& operator=(const SettingMenuItem&) = delete;

    const std::string& getIdentifier() const { return identifier; }
    void setIdentifier(const std::string& value) { identifier = value; }
    const std::string& getDisplayName() const { return displayName; }
    void setDisplayName(const std::string& value) { displayName = value; }
    const std::string& getSourceId() const { return sourceId; }
    void setSourceId(const std::string& value) { sourceId = value; }
    bool isSeparator() const { return displayName == SEPARATOR; }

    std::string identifier;   // decimal, unique within one build; the menu item's tag
    std::string displayName;  // the title, or the separator mark
    std::string sourceId;
    std::string context;      // the entry's whole "context" element as XML text
    std::string appletId;     // the applet that contributed the entry and receives its click
    std::string appletVersion;
    std::string appletInstanceId;
    bool enabled = true;
    std::vector<std::unique_ptr<SettingMenuItem>> children;  // the submenu, in document order
};
