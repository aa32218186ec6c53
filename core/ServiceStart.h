// The desktop service's start and the readiness of the web UI's page, which
// arrive after start-up in no fixed order; and the two requests to the
// business-logic applet that several workflows share.
#pragma once

#include <atomic>
#include <string>

// "onDOMReady" must not show the main window (set by start-up; never cleared).
extern std::atomic<bool> suppressWindowOnDOMReady;
// A service start arrived while the page was not ready; "onDOCReady" replays it.
extern std::atomic<bool> startedUpPending;

// "tsrc.core.AppletUnRegistration" to the business-logic applet, synchronously; the reply is ignored.
void sendAppletUnRegistration();
// The business-logic applet's "GetUserProfileXml" reply as it comes: the
// profile XML, "" or "Undefined".
std::string getUserProfileXmlFromBL();
