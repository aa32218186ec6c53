// The HTML view framework "PYX_UIX": keeps the views it was asked to create or
// attach, by GUID, with what the module last told it (shown, size, page), and
// calls a view's browser callback as a page would. The callback arrives as
// pointer text and is called only when the platform's registry knows it.
// The main web view, which the web UI creates, is known here too (adopt()).
// A view operation addressed to no view (an empty GUID: the sign-in view
// before it exists) does nothing and answers the empty text; one addressed
// to a GUID nobody made answers "Failure".
// A test makes one request fail: failNext("attachParentWindow").
#pragma once

#include "host/StandIn.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace k3host {

struct HtmlView {
    std::string guid;
    bool embedded = true;         // made by "CreateView"; false: attached to a window by GUID
    std::string parentPtr;        // "parentViewPtr" or "parentWindowPtr"
    std::string hostHTMLPath;     // the page of an embedded view
    std::string url;              // the page of an attached view ("processURL")
    std::string callbackFnPtr;
    bool visible = false;
    std::string mode;             // "signIn" while shown over the main view
    std::string height, topY;     // the last "ResizeView"; both empty: full size
    int resizes = 0;
};

class HtmlViewFramework : public StandIn {
public:
    static constexpr const char* kID = "PYX_UIX";

    HtmlViewFramework();

    std::vector<HtmlView> views() const;
    std::optional<HtmlView> view(const std::string& guid) const;
    int cookieDeletions() const;

    // The next request of that name fails: "CreateView" answers no GUID (the
    // empty text), the others "Failure".
    void failNext(const std::string& message);
    // Knows a view made elsewhere (the web UI's main view) under its GUID; the
    // view it replaces (its "oldguid", may be empty) is gone, as with "CreateView".
    void adopt(HtmlView view, const std::string& replaces = "");

    // A page of the view sends a message: calls the view's callback on this
    // thread, or on a thread of its own (joined before returning). nullopt when
    // the view is unknown or its callback is not a registered one.
    std::optional<int> sendBrowserMessage(const std::string& guid, const std::string& name,
                                          const std::string& data, bool otherThread = false);

private:
    Reply handle(const HostMessage& m);
    bool takeFailure(const std::string& message);

    mutable std::mutex m_mutex;
    std::vector<HtmlView> m_views;
    std::multiset<std::string> m_failures;
    int m_cookieDeletions = 0;
};

} // namespace k3host
