// The preferences view and its events through processMessage: what the module
// sends to the web UI and the business-logic applet, and what the store holds.
#pragma once

#include "WorkflowFixture.h"

#include "support/XmlTree.h"
#include "window/UIManager.h"

#include <string>

namespace k3test {

struct PreferencesTest : WorkflowTest {
    const std::string G = PreferenceManager::kGeneralDomain;
    const std::string O = PreferenceManager::kOxmDomain;
    const std::string C = PreferenceManager::kContainerDomain;

    std::string stored(const std::string& domain, const std::string& key, bool global) {
        auto v = h->host().preferences().value(domain, key, global);
        return v ? *v : "(unset)";
    }
    void store(const std::string& domain, const std::string& key, const std::string& value, bool global) {
        h->host().preferences().set(domain, key, value, global);
    }
    void text(const std::string& key, const std::string& value) { h->host().localisation().setText(key, value); }
    // The last message of that name the module sent, to the web UI's core.
    k3host::HostMessage lastSent(const std::string& name) {
        auto all = h->sent(name);
        return all.empty() ? k3host::HostMessage{} : all.back();
    }
    // The payload inside the web UI's envelope, described.
    std::string uiPayload(const std::string& name) {
        const std::string tree = XmlTree::describe(lastSent(name).xmlData);
        const std::string prefix = "xmldata(guid=" + UIManager::GetInstance()->getViewGuid() + ",";
        if (tree.rfind(prefix, 0) != 0 || tree.back() != ')') return "(no envelope) " + tree;
        return tree.substr(prefix.size(), tree.size() - prefix.size() - 1);
    }
    // An event of the general preferences tab.
    void prefEvent(const std::string& action, const std::string& value = "", const std::string& extra = "") {
        EXPECT_EQ(h->send("HandleMessgeFromGeneralPrefView", "<event><UserAction>" + action + "</UserAction><Value>" +
                                                                 value + "</Value>" + extra + "</event>",
                          "K3Container_UICore"),
                  "true");
    }
    // Analytics events of that name sent so far (pump first: they go asynchronously).
    size_t analytics(const std::string& event) {
        size_t n = 0;
        for (const auto& m : h->standIn("Analytics_CoreExt").received("tsrc.analytics.trk.sendEvent"))
            if (m.xmlData.find(event) != std::string::npos) ++n;
        return n;
    }
    size_t toBL(const std::string& name) { return h->standIn("K3Container_BL").count(name); }
    std::vector<k3host::HostMessage> receivedByBL(const std::string& name) {
        return h->standIn("K3Container_BL").received(name);
    }
};

} // namespace k3test
