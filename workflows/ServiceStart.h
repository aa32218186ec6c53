// The desktop service's start and the readiness of the web UI's page, which
// arrive after start-up in no fixed order; and the two requests to the
// business-logic applet that several workflows share.
#pragma once

#include <atomic>
#include <string>

// "onDOMReady" must not show the main window (set by start-up; cleared with the module's life).
extern std::atomic<bool> suppressWindowOnDOMReady;
// A service start arrived while the page was not ready; "onDOCReady" replays it.
extern std::atomic<bool> startedUpPending;

// Back to the state of a module that has not started: finalize calls it, so a
// later life shows its window, defers and handles its first start as the first did.
void resetServiceStartState();

// "tsrc.core.AppletUnRegistration" to the business-logic applet, synchronously; the reply is ignored.
void sendAppletUnRegistration();
// The business-logic applet's "GetUserProfileXml" reply as it comes: the
// profile XML, "" or "Undefined".
std::string getUserProfileXmlFromBL();
