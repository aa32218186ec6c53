// The default answers of the host's stand-ins. Adding an answer is one line:
//     bl.on("MessageName", "reply text");
// Messages without an entry are recorded and answered with the empty text.
#include "host/Host.h"

namespace k3host {

void addStandardStandIns(Host& host) {
    // The host's core.
    auto& core = host.add(std::make_unique<StandIn>("Core", "", ""));
    core.on("GetCurrentApplicationVersion", "5.1.0.42");
    core.on("GetHiddenPanelListInfo", "<HiddenPanels/>");
    core.on("GetAppletRegistrationInfo", "<AppletRegistrations/>");
    core.on("GetAppletRelationshipInfo", "<AppletRelationships/>");
    core.on("LoadApplet", "true");
    core.on("IsOnline", "true");
    core.on("ReleaseWaitingRequests", "");
    core.on("ShuttingDown", "");
    core.on("SignOutComplete", "");

    // The process container: the corruption dialog and the notification centre.
    auto& processExe = host.add(std::make_unique<StandIn>("ProcessExe", "", ""));
    processExe.on("OnTSRCorruption", "");
    processExe.on("SendToNotificationCenter", "");
    processExe.on("RemoveFromNotificationCenter", "");
    processExe.on("RemoveAllFromNotificationCenter", "");

    // The container's business-logic applet: nobody is signed in, no update waits.
    auto& bl = host.add(std::make_unique<StandIn>("Applet", "K3Container_BL"));
    bl.on("GetUserProfileXml", "");
    bl.on("isSelfUpdateAvailable", "false");
    bl.on("tsrc.core.AppletRegistration", "Success");
    bl.on("tsrc.core.AppletUnRegistration", "Success");

    // Analytics: nothing of its replies is relied on.
    host.add(std::make_unique<StandIn>("Applet", "Analytics_CoreExt"));


    // The web UI and the HTML view framework; a created view answers with its GUID.
    for (const char* id : {"K3Container_UICore", "K3Container_UI", "PYX_UIX"}) {
        auto& ui = host.add(std::make_unique<StandIn>("Applet", id));
        ui.on("CreateView", [](const HostMessage&) -> Reply { return Host::newGuid(); });
    }
}

} // namespace k3host
