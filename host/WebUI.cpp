/*
 * Answers "CreateView" with a new GUID, hands the view to the HTML view framework and, when
 * switched on, reports its document to the module. m_mutex guards the list of GUIDs and the
 * switch; it is not held while messages are relayed.
 */
#include "host/WebUI.h"

#include "host/Host.h"
#include "host/HostXml.h"
#include "host/HtmlViewFramework.h"

namespace k3host {

WebUI::WebUI(Host& host, std::string id) : StandIn("Applet", std::move(id)), m_host(host) {
    on("CreateView", [this](const HostMessage& m) { return createView(m); });
}

std::vector<std::string> WebUI::createdViews() const {
    std::lock_guard lock(m_mutex);
    return m_views;
}

void WebUI::setReportsDocumentReady(bool on) {
    std::lock_guard lock(m_mutex);
    m_reports = on;
}

Reply WebUI::createView(const HostMessage& m) {
    const std::string guid = Host::newGuid();
    // The cast of a null pointer gives null, so without that framework the view still gets its
    // GUID and is just not adopted.
    if (auto* views = dynamic_cast<HtmlViewFramework*>(m_host.findStandIn("Applet", HtmlViewFramework::kID))) {
        const HostXml xml(m.xmlData);
        HtmlView view;
        view.guid = guid;
        view.parentPtr = xml.text("parentViewPtr");
        view.hostHTMLPath = xml.text("hostHTMLPath");
        views->adopt(std::move(view), xml.text("oldguid"));
    }
    bool reports = false;
    {
        std::lock_guard lock(m_mutex);
        m_views.push_back(guid);
        reports = m_reports;
    }
    // Outside the lock, because reportDocumentReady() reads the list through createdViews(), which
    // locks the same non-recursive mutex.
    if (reports) reportDocumentReady();
    return guid;
}

void WebUI::reportDocumentReady() {
    const std::vector<std::string> views = createdViews();
    // With no view yet, the reports go out with an empty GUID.
    const std::string guid = views.empty() ? std::string() : views.back();
    for (const char* name : {"onDOMReady", "onDOCReady"}) {
        HostMessage m;
        m.targetType = "Applet";
        m.targetID = Host::kModuleID;
        m.targetVersion = Host::kModuleVersion;
        m.targetInstanceID = m_host.instanceID();
        m.sourceID = id();
        m.sourceVersion = version();
        m.message = name;
        m.xmlData = "<xmldata>" + HostXml::element("guid", guid) + "</xmldata>";
        m.isAsync = true;
        m.mainThread = true;
        m_host.relay(m);
    }
}

} // namespace k3host
