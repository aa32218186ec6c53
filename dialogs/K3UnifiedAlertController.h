// Native alerts for alert records: runs a modal alert and returns the pressed
// button, ends the current modal session, tells whether a native alert is up,
// and sets the Dock badge.
#pragma once

#include "core/Log.h"

#include <string>

class AlertWithListData;

extern "C" {
// Exported for the host: true while a native alert is up (nested alerts included).
extern K3_EXPORT bool showingModelAlert;
}

class K3UnifiedAlertController {
public:
    // Runs the alert modally: 1000 for the first button, 1001 for the second,
    // or the code that ended the session otherwise (0 from hideModalAlert).
    static int showModelAlert(const AlertWithListData* alert);
    // Ends the application's current modal session with code 0.
    static void hideModalAlert();
    static bool showingModelAlert();
    // Sets the Dock tile badge to the label (show) or to none, then redraws the tile.
    static bool showDockBadge(bool show, const std::string& label);
};
