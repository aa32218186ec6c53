// Keeper of the status bar's button route: the web UI draws the bar, and a
// click on its action sends the route's message to the applet that asked for it.
#pragma once

#include <string>

class StatusBarManager {
public:
    StatusBarManager() = default;
    StatusBarManager(const StatusBarManager&) = delete;
    StatusBarManager& operator=(const StatusBarManager&) = delete;

    std::string onActionMessage;   // sent when the action is clicked
    std::string context;           // its payload
    std::string targetID;          // the receiver: the record's route
    std::string targetVersion;
    std::string targetInstanceID;
};
