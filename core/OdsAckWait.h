// One wait for the desktop service's start acknowledgement: the event that the
// service-start handling signals, and whether a newer wait has replaced this
// one. The context holds the current wait and its thread holds its own, so the
// event lives until both are done with it.
#pragma once

#include "utils/BrennEvents.h"

#include <atomic>

class OdsAckWait {
public:
    OdsAckWait() : event(BrennUtils::EventUtils::CreateEvnt()) {}
    ~OdsAckWait() {
        if (event) {
            BrennUtils::EventUtils::DestroyEvent(event);
        }
    }
    OdsAckWait(const OdsAckWait&) = delete;
    OdsAckWait& operator=(const OdsAckWait&) = delete;

    Brenn_Event_t event;
    // A superseded waiter is woken and does nothing more.
    std::atomic<bool> superseded{false};
};
