// Analytics events that travel through the business-logic applet.
#pragma once

#include "core/TRKEvent.h"

#include <string>

// The business-logic road for one event; "true".
std::string sendAnalyticsForRook(Analytics::TRKEvent event);
// The visit events of a tab switch; "true" whether or not an event was sent.
std::string sendTabVisitAnalytics(std::string sourceID, std::string switchType);
