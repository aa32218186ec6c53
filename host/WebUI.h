// The web UI: "K3Container_UICore" (the main web view's owner) and
// "K3Container_UI". A created view answers with a new GUID and is known to the
// HTML view framework, which the module asks to show and size it; the core
// keeps the views it made and can report the document of the newest one to the module,
// as the page does once it has loaded: "onDOMReady", then "onDOCReady", each
// an asynchronous message through the main loop.
#pragma once

#include "host/StandIn.h"

#include <string>
#include <vector>

namespace k3host {

class Host;

class WebUI : public StandIn {
public:
    WebUI(Host& host, std::string id);

    // GUIDs of the views created so far, oldest first.
    std::vector<std::string> createdViews() const;
    // Whether every "CreateView" is followed by the document reports (off at first).
    void setReportsDocumentReady(bool on);
    // Sends the two reports for the newest view now.
    void reportDocumentReady();

private:
    Reply createView(const HostMessage& m);

    Host& m_host;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_views;
    bool m_reports = false;
};

} // namespace k3host
