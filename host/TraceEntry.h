// One record that crossed the boundary, as the host keeps it for tests and the trace.
#pragma once

#include "host/HostMessage.h"
#include "host/StandIn.h"

#include <cstdint>
#include <string>

namespace k3host {

enum class Direction { ToModule, FromModule };

struct TraceEntry {
    uint64_t sequence = 0;
    Direction direction = Direction::ToModule;
    HostMessage message;
    Reply reply;
    // The receiver: "module", a stand-in's ID or type, or "none" when nobody took it.
    std::string receiver;
    bool queued = false;       // an asynchronous record, delivered later by the main loop
    bool releaseGiven = false; // the module handed a release function with its reply
    // The record has gone through: sent (and answered, when synchronous), or
    // delivered with the module's handler returned.
    bool finished = false;
};

} // namespace k3host
