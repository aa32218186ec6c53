/*
 * Stands in for the tray-notification applet. The two handlers registered in the constructor add
 * to and remove from m_showing, which runs from oldest to newest, and click() takes one out and
 * sends its action through m_send. m_mutex guards the list.
 */
#include "host/TrayNotifications.h"

#include "host/HostXml.h"

namespace k3host {

TrayNotifications::TrayNotifications(Send send) : StandIn("Applet", kID), m_send(std::move(send)) {
    on("ShowTrayNotification", [this](const HostMessage& m) -> Reply {
        HostXml xml(m.xmlData);
        if (!xml.ok()) return "false";
        // Positional values in the struct's order; the three blanks are the route, filled in next.
        TrayNotification n{xml.text("notificationID"), xml.text("title"), xml.text("message"),
                           xml.text("onActionMessage"), "", "", "", m.xmlData};
        n.routeID = xml.text("ActionReceiverClientInfo", "id");
        n.routeVersion = xml.text("ActionReceiverClientInfo", "version");
        n.routeInstanceID = xml.text("ActionReceiverClientInfo", "instanceId");
        std::lock_guard lock(m_mutex);
        // A repeated ID replaces the earlier notification and becomes the newest; those without an
        // ID pile up side by side.
        std::erase_if(m_showing, [&](const TrayNotification& o) {
            return !n.notificationID.empty() && o.notificationID == n.notificationID;
        });
        m_showing.push_back(n);
        return "true";
    });
    on("RemoveTrayNotification", [this](const HostMessage& m) -> Reply {
        HostXml xml(m.xmlData);
        // A payload that is not XML is taken as the bare ID.
        const std::string id = xml.ok() ? xml.text("notificationID") : m.xmlData;
        std::lock_guard lock(m_mutex);
        std::erase_if(m_showing, [&](const TrayNotification& o) { return o.notificationID == id; });
        return "true";
    });
}

std::vector<TrayNotification> TrayNotifications::showing() const {
    std::lock_guard lock(m_mutex);
    return m_showing;
}

std::optional<Reply> TrayNotifications::click(const std::string& notificationID) {
    TrayNotification n;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_showing.rbegin();
        if (!notificationID.empty())
            while (it != m_showing.rend() && it->notificationID != notificationID) ++it;
        // A notification without an action stays on show, and no older one is tried in its place.
        if (it == m_showing.rend() || it->onActionMessage.empty()) return std::nullopt;
        // Copied because the erase below destroys the element.
        n = *it;
        // A clicked notification goes away, as on the desktop.
        m_showing.erase(std::next(it).base());
    }
    HostMessage m;
    m.targetType = "Applet";
    m.targetID = n.routeID;
    m.targetVersion = n.routeVersion;
    m.targetInstanceID = n.routeInstanceID;
    m.sourceID = kID;
    m.sourceVersion = "1.0";
    m.message = n.onActionMessage;
    m.xmlData = n.xml;
    m.mainThread = true;
    // Sent after the lock is released: a receiver that shows or removes a notification meanwhile
    // would otherwise block on m_mutex.
    return m_send(m);
}

} // namespace k3host
