// The default answers of the host's stand-ins. Adding an answer is one line:
//     bl.on("MessageName", "reply text");
// Messages without an entry are recorded and answered with the empty text.
#include "host/CoreStandIn.h"
#include "host/Host.h"
#include "host/HtmlViewFramework.h"
#include "host/WebUI.h"

namespace k3host {

void addStandardStandIns(Host& host) {
    // The host's core; the applet data and "LoadApplet" come from its fixture files.
    auto& core = host.add(std::make_unique<CoreStandIn>(host.dataFolder()));
    core.on("GetCurrentApplicationVersion", "5.1.0.42");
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
    // No panel of its own choice, no panel menus, no asset drive mounted.
    bl.on("FetchDefaultPanel", "");
    bl.on("GetPanelMenuList", "<PanelMenuLists/>");
    bl.on("IsOxmDriveMounted", "");

    // Analytics: nothing of its replies is relied on.
    host.add(std::make_unique<StandIn>("Applet", "Analytics_CoreExt"));


    // The web UI: a created main view answers with its GUID; nothing else it
    // answers is relied on.
    for (const char* id : {"K3Container_UICore", "K3Container_UI"}) host.add(std::make_unique<WebUI>(host, id));
    // The HTML view framework of the sign-in views.
    host.add(std::make_unique<HtmlViewFramework>());
}

} // namespace k3host
