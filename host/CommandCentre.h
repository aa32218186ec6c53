// The host's command centre (target type "CmdCtr"): keeps the broadcast
// subscriptions made with "TSRC.CmdCntr.registerMsg", delivers broadcasts
// (target ID "Broadcast") to their subscribers, and relays "tsrc.app.PingRequest"
// for "ODCS" to the desktop-service stand-ins through the service hub.
#pragma once

#include "host/StandIn.h"

#include <functional>
#include <string>
#include <vector>

namespace k3host {

class ServiceHub;

struct Subscription {
    std::string messageType;
    std::string appletID;
    std::string appletVersion;
    std::string appletInstanceID;
    bool viaMainThread = true;
};

class CommandCentre : public StandIn {
public:
    static constexpr const char* kRegister = "TSRC.CmdCntr.registerMsg";
    static constexpr const char* kPingRequest = "tsrc.app.PingRequest";
    static constexpr const char* kServiceID = "ODCS";

    // deliver hands one broadcast to one subscriber (the host routes it).
    using Deliver = std::function<void(const Subscription&, const HostMessage&)>;
    CommandCentre(ServiceHub& hub, Deliver deliver);

    Reply receive(const HostMessage& message) override;

    // Delivers a broadcast from sourceID to every subscriber of its name; returns how many.
    int publish(const std::string& message, const std::string& xmlData, const std::string& sourceID);
    std::vector<Subscription> subscriptions() const;
    bool isSubscribed(const std::string& messageType) const;
    int pingsRelayed() const;

private:
    ServiceHub& m_hub;
    Deliver m_deliver;
    mutable std::mutex m_mutex;
    std::vector<Subscription> m_subscriptions;
    int m_pingsRelayed = 0;
};

} // namespace k3host
