/*
 * Records each incoming message, then acts on it: a registration updates the subscription list, a
 * broadcast goes out to the matching subscribers, and a ping is passed to the hub. In every case
 * answer() supplies the reply. One mutex guards the list and the ping count, and it is not held
 * while the hub or the deliver callback runs.
 */
#include "host/CommandCentre.h"

#include "host/HostXml.h"
#include "host/ServiceHub.h"

namespace k3host {

CommandCentre::CommandCentre(ServiceHub& hub, Deliver deliver)
    : StandIn("CmdCtr", "", ""), m_hub(hub), m_deliver(std::move(deliver)) {
    // The synchronous queries about other applications; a test answers them as it needs.
    on("getAppPath", "");
    on("isAppInstalled", "0");
    on("isAppRunning", "0");
    on("getProcessId", "0");
    on("launchApp", "1");
}

Reply CommandCentre::receive(const HostMessage& m) {
    record(m);
    if (m.message == kRegister) {
        HostXml request(m.xmlData);
        std::lock_guard lock(m_mutex);
        for (const auto& type : request.all("msgType")) {
            // Main-thread delivery is the default: only the exact text "false" turns it off, so
            // "0" or a missing attribute leaves it on.
            auto via = type.attributes.find("sendMessageViaMainThread");
            Subscription s{type.text, m.sourceID, m.sourceVersion, m.sourceInstanceID,
                           via == type.attributes.end() || via->second != "false"};
            bool known = false;
            for (auto& existing : m_subscriptions) {
                if (existing.messageType == s.messageType && existing.appletID == s.appletID &&
                    existing.appletInstanceID == s.appletInstanceID) {
                    // Registering again from the same applet instance overwrites the entry, taking
                    // the new version and thread choice, so one broadcast does not reach that
                    // instance twice.
                    existing = s;
                    known = true;
                }
            }
            if (!known) m_subscriptions.push_back(s);
        }
    } else if (m.targetID == "Broadcast") {
        publish(m.message, m.xmlData, m.sourceID);
    } else if (m.targetID == kServiceID && m.message == kPingRequest) {
        // Called before the lock is taken, because std::mutex is not recursive and a ping that led
        // back here would deadlock.
        m_hub.ping();
        std::lock_guard lock(m_mutex);
        ++m_pingsRelayed;
    }
    return answer(m);
}

int CommandCentre::publish(const std::string& message, const std::string& xmlData, const std::string& sourceID) {
    std::vector<Subscription> targets;
    {
        // The matches are copied under the lock and delivered after it is released. A subscriber
        // may therefore register or publish from inside the callback; its change counts from the
        // next broadcast.
        std::lock_guard lock(m_mutex);
        for (const auto& s : m_subscriptions)
            if (s.messageType == message) targets.push_back(s);
    }
    for (const auto& s : targets) {
        HostMessage m;
        m.targetType = "Applet";
        m.targetID = s.appletID;
        m.targetVersion = s.appletVersion;
        m.targetInstanceID = s.appletInstanceID;
        m.sourceID = sourceID;
        m.sourceVersion = "1.0";
        m.message = message;
        m.xmlData = xmlData;
        m.isAsync = true;
        m.mainThread = s.viaMainThread;
        m_deliver(s, m);
    }
    return static_cast<int>(targets.size());
}

std::vector<Subscription> CommandCentre::subscriptions() const {
    std::lock_guard lock(m_mutex);
    return m_subscriptions;
}

bool CommandCentre::isSubscribed(const std::string& messageType) const {
    std::lock_guard lock(m_mutex);
    for (const auto& s : m_subscriptions)
        if (s.messageType == messageType) return true;
    return false;
}

int CommandCentre::pingsRelayed() const {
    std::lock_guard lock(m_mutex);
    return m_pingsRelayed;
}

} // namespace k3host
