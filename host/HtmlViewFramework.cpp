/*
 * Plays the view framework against a list of views in memory. The module's requests all arrive in
 * handle(), which parses the XML, uses up a planned failure if there is one, and then changes the
 * list. In the other direction, sendBrowserMessage() looks up a view and calls the callback the
 * module registered for it. One mutex guards the views, the planned failures and the cookie
 * counter, and it is released before a callback runs.
 */
#include "host/HtmlViewFramework.h"

#include "host/Host.h"
#include "host/HostXml.h"
#include "platform/BrowserCallbacks.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace k3host {

// A name added here also needs a branch in handle(); without one, a request for a known GUID would
// answer "Success" and change nothing.
HtmlViewFramework::HtmlViewFramework() : StandIn("Applet", kID) {
    for (const char* name : {"CreateView", "attachParentWindow", "processURL", "ShowView", "ResizeView",
                             "detachParentWindow", "deleteCookies"}) {
        on(name, [this](const HostMessage& m) { return handle(m); });
    }
}

std::vector<HtmlView> HtmlViewFramework::views() const {
    std::lock_guard lock(m_mutex);
    return m_views;
}

// Returns a copy, so later requests do not show in it.
std::optional<HtmlView> HtmlViewFramework::view(const std::string& guid) const {
    std::lock_guard lock(m_mutex);
    for (const auto& v : m_views)
        if (v.guid == guid) return v;
    return std::nullopt;
}

int HtmlViewFramework::cookieDeletions() const {
    std::lock_guard lock(m_mutex);
    return m_cookieDeletions;
}

// Failures add up: two calls with the same name make the next two such requests fail.
void HtmlViewFramework::failNext(const std::string& message) {
    std::lock_guard lock(m_mutex);
    m_failures.insert(message);
}

// Assigns no GUID, unlike "CreateView"; the view must bring its own.
void HtmlViewFramework::adopt(HtmlView view, const std::string& replaces) {
    std::lock_guard lock(m_mutex);
    if (!replaces.empty()) {
        m_views.erase(std::remove_if(m_views.begin(), m_views.end(),
                                     [&](const HtmlView& v) { return v.guid == replaces; }),
                      m_views.end());
    }
    m_views.push_back(std::move(view));
}

// The caller must hold m_mutex. Erasing by iterator uses up one planned failure; erasing by value
// would drop all those of the same name.
bool HtmlViewFramework::takeFailure(const std::string& message) {
    auto it = m_failures.find(message);
    if (it == m_failures.end()) return false;
    m_failures.erase(it);
    return true;
}

Reply HtmlViewFramework::handle(const HostMessage& m) {
    HostXml xml(m.xmlData);
    const std::string guid = xml.text("guid");
    std::lock_guard lock(m_mutex);
    // Taken before any other check, so the planned failure is spent even on a request that would
    // have failed anyway.
    const bool fail = takeFailure(m.message);
    auto find = [this](const std::string& id) {
        return std::find_if(m_views.begin(), m_views.end(), [&](const HtmlView& v) { return v.guid == id; });
    };

    if (m.message == "CreateView") {
        // Returning before the old view is erased means a failed creation leaves it in place.
        if (fail) return std::string();
        const std::string old = xml.text("oldguid");
        if (!old.empty()) {
            auto it = find(old);
            if (it != m_views.end()) m_views.erase(it);
        }
        HtmlView v;
        v.guid = Host::newGuid();
        v.parentPtr = xml.text("parentViewPtr");
        v.hostHTMLPath = xml.text("hostHTMLPath");
        v.callbackFnPtr = xml.text("callbackFnPtr");
        m_views.push_back(v);
        return v.guid;
    }
    if (fail) return std::string("Failure");
    if (m.message == "attachParentWindow") {
        if (guid.empty()) return std::string("Failure");
        auto it = find(guid);
        // An unknown GUID gets a fresh record, while a known one keeps its url, size and
        // visibility and is only tied to the new window and callback.
        if (it == m_views.end()) it = m_views.insert(m_views.end(), HtmlView{});
        it->guid = guid;
        it->embedded = false;
        it->parentPtr = xml.text("parentWindowPtr");
        it->callbackFnPtr = xml.text("callbackFnPtr");
        return std::string("Success");
    }
    // Handled ahead of the GUID checks because it concerns no particular view.
    if (m.message == "deleteCookies") {
        ++m_cookieDeletions;
        return std::string("Success");
    }
    if (guid.empty()) return std::string();
    auto it = find(guid);
    if (it == m_views.end()) return std::string("Failure");
    if (m.message == "processURL") {
        it->url = xml.text("url");
    } else if (m.message == "ShowView") {
        // Exactly "1" shows the view; other text, or a missing element, hides it. The mode is
        // overwritten as well, so a request without one clears it.
        it->visible = xml.text("isvisible") == "1";
        it->mode = xml.text("mode");
    } else if (m.message == "ResizeView") {
        it->height = xml.text("height");
        it->topY = xml.text("topY");
        ++it->resizes;
    } else if (m.message == "detachParentWindow") {
        // The iterator is invalid from here on, so nothing after this may use it.
        m_views.erase(it);
    }
    return std::string("Success");
}

std::optional<int> HtmlViewFramework::sendBrowserMessage(const std::string& guid, const std::string& name,
                                                         const std::string& data, bool otherThread) {
    // view() gives a copy and releases the mutex, so a callback that sends a request back into
    // handle() does not deadlock.
    auto v = view(guid);
    if (!v) return std::nullopt;
    k3platform::BrowserMessageCallback callback = k3platform::browserCallbackForText(v->callbackFnPtr);
    if (!callback) return std::nullopt;
    if (!otherThread) return callback(name.c_str(), data.c_str());
    // The caller may be the main thread, which the module's answer may need:
    // it keeps serving the main loop until the page's thread is done.
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    // The thread uses this function's locals by reference, so it must be joined before returning.
    // It stores the result before setting done.
    std::thread page([&] {
        result = callback(name.c_str(), data.c_str());
        done = true;
    });
    // The loop repeats until done is set, so a callback may take longer than one 100 ms round.
    k3platform::RunLoop& loop = k3platform::RunLoop::main();
    while (!done.load()) loop.waitServing([&] { return done.load(); }, k3platform::Milliseconds(100));
    page.join();
    return result.load();
}

} // namespace k3host
