// The tray-notification applet "TrayNotificationManager_CoreExt": keeps the
// notifications on show ("ShowTrayNotification", removed by
// "RemoveTrayNotification" naming their notificationID), and lets a test or a
// person click one: its onActionMessage goes to its reply route
// (ActionReceiverClientInfo), carrying the notification's XML.
#pragma once

#include "host/StandIn.h"

#include <functional>
#include <string>
#include <vector>

namespace k3host {

struct TrayNotification {
    std::string notificationID;
    std::string title;
    std::string message;
    std::string onActionMessage;
    std::string routeID, routeVersion, routeInstanceID;
    std::string xml;  // as received
};

class TrayNotifications : public StandIn {
public:
    static constexpr const char* kID = "TrayNotificationManager_CoreExt";
    using Send = std::function<Reply(const HostMessage&)>;

    explicit TrayNotifications(Send send);

    std::vector<TrayNotification> showing() const;
    // Clicks the notification with that ID (the newest when empty); nullopt when
    // none is showing or it has no action, else the reply of the action's receiver.
    std::optional<Reply> click(const std::string& notificationID = "");

private:
    Send m_send;
    mutable std::mutex m_mutex;
    std::vector<TrayNotification> m_showing;
};

} // namespace k3host
