// Keeper of the status bar's button route: the web UI draws the bar, and a
// click on its action sends the route's message to the applet that asked for it.
#pragma once

#include <string>

class StatusBarData;

class StatusBarManager {
public:
    StatusBarManager() = default;
    StatusBarManager(const StatusBarManager&) = delete;
    StatusBarManager& operator=(const StatusBarManager&) = delete;

    // Stores the record's route, then asks the web UI to update and show the bar.
    void showStatusBar(StatusBarData& data);
    // Stores the record's route and asks the web UI to update the bar.
    void updateStatusBar(StatusBarData& data);
    // Asks the web UI to hide the bar; the route stays.
    void hideStatusBar();
    // Sends the stored route's message, whatever it holds.
    void performStatusBarButtonAction();

    std::string onActionMessage;   // sent when the action is clicked
    std::string context;           // its payload
    std::string targetID;          // the receiver: the record's route
    std::string targetVersion;
    std::string targetInstanceID;

private:
    // The record's XML with a last child "messageName", sent as "StatusBar".
    void sendToUI(const StatusBarData& data, const std::string& messageName);
};
