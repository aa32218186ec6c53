// The embedded browser's helper process ending again and again: after ten
// re-creations of the web view the module gives up and quits.
#include "core/ApplicationContext.h"

#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"

namespace {
constexpr int kCefHelperCountDueToRelaunchThreshold = 10;
}

bool ApplicationContext::handleCEFHelperTerminateSignal() {
    // Raised from handlers and from the browser callback's thread alike.
    const int before = cefHelperCountDueToRelaunch.fetch_add(1);
    if (before < kCefHelperCountDueToRelaunchThreshold) return false;

    K3Log(kK3Error, "ApplicationContext",
          "cefHelperCountDueToRelaunch > cefHelperCountDueToRelaunchThreshold. Unable to launch CEF helper after retries.");
    Analytics::TRKEvent event;
    event.eventCode = "TSRC_CEF_HELPER_FAILED";
    sendAnalytics(event);

    MessageObject quit;
    quit.targetType = "Applet";
    quit.targetID = "K3Container_UINative";
    quit.targetVersion = "1.0";
    quit.message = "OnUIQuitConfirmation";
    quit.mainThread = true;
    getExternalGateway()->sendMessageToApplet(quit);
    return true;
}
