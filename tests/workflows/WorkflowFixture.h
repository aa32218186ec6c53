// The module's own code behind the host stand-in's entry points: messages go
// through processMessage and come back through the host (the answers of
// alerts, self-addressed records), while a test can set the state that only
// sign-in would set (the user profile) and read the context's flags.
// The main window is the real one with its window operations noted in the
// one timeline that also holds what the module sent.
#pragma once

#include "core/ApplicationContext.h"
#include "core/CoreHandlers.h"
#include "workflows/WorkflowHandlers.h"
#include "platform/ModalScript.h"
#include "platform/Testing.h"
#include "platform/View.h"
#include "preferences/PreferenceManager.h"
#include "preferences/UserProfileData.h"
#include "support/HostHarness.h"
#include "window/UIMacContainerMainWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace k3test {

// The real main window; each window operation of the workflows is noted.
class NotingMainWindow : public UIMacContainerMainWindow {
public:
    explicit NotingMainWindow(std::function<void(const std::string&)> note) : m_note(std::move(note)) {}
    void hideMainWindow() override {
        m_note("hideMainWindow");
        UIMacContainerMainWindow::hideMainWindow();
    }
    void showMainWindow() override {
        m_note("showMainWindow");
        UIMacContainerMainWindow::showMainWindow();
    }
    void showTrayNotificationIcon(bool show) override {
        m_note(show ? "showTrayNotificationIcon(true)" : "showTrayNotificationIcon(false)");
        UIMacContainerMainWindow::showTrayNotificationIcon(show);
    }
    void createSidebarIcon() override {
        m_note("createSidebarIcon");
        UIMacContainerMainWindow::createSidebarIcon();
    }
    void removeSidebarIcon() override {
        m_note("removeSidebarIcon");
        UIMacContainerMainWindow::removeSidebarIcon();
    }
    void quit(const std::string& xmlData) override {
        m_note("quit");
        UIMacContainerMainWindow::quit(xmlData);
    }
    // The web view's place: the window's own once it exists, else a plain view.
    void* getMainWindowViewPtr() override {
        void* own = UIMacContainerMainWindow::getMainWindowViewPtr();
        return own ? own : &m_view;
    }

private:
    std::function<void(const std::string&)> m_note;
    k3platform::View m_view{k3platform::Rect{{0, 0}, {800, 600}}};
};

inline HarnessOptions linkedModule() {
    HarnessOptions o;
    o.serviceHub = false;
    o.linkedModule = true;
    return o;
}

struct WorkflowTest : ::testing::Test {
    std::unique_ptr<HostHarness> h;
    // Window operations, each with the number of trace entries before it.
    std::vector<std::pair<size_t, std::string>> windowNotes;

    // The host of the test, made by SetUp.
    virtual HarnessOptions options() { return linkedModule(); }

    void SetUp() override {
        h = std::make_unique<HostHarness>(options());
        k3platform::resetWindowSystem();
        k3platform::ModalSessions::setFailureHandler(
            [](const std::string& what) { ADD_FAILURE() << "modal session: " << what; });
        ASSERT_TRUE(h->started()) << h->host().error();
        installWindow();
    }
    void TearDown() override {
        restoreWindow();
        h.reset();
        k3platform::ModalSessions::setFailureHandler(nullptr);
        k3platform::resetWindowSystem();
    }

    ApplicationContext* context() { return ApplicationContext::GetInstance(); }
    // Sign-in as the profile would record it: a user is present.
    void signIn(const std::string& email = "ada@example.com") {
        ASSERT_TRUE(context()->userProfile->setProfileDataFromUI("<profileData><Email>" + email +
                                                                 "</Email><AccessToken>T</AccessToken></profileData>"));
    }
    // A new module life on the same host data folder (preferences survive).
    void restartModule() {
        stopModule();
        startModule();
    }
    // finalize and a new initialize; the test's window is taken out and put back.
    void stopModule() {
        restoreWindow();
        h->host().stop();
    }
    void startModule() {
        ASSERT_TRUE(h->host().start()) << h->host().error();
        installWindow();
    }
    std::string generalPref(const std::string& key) {
        auto v = h->host().preferences().value(PreferenceManager::kGeneralDomain, key, false);
        return v ? *v : "(unset)";
    }

    // What the module sent and what its window did, in order, from trace entry `from` on.
    std::vector<std::string> timeline(size_t from = 0) const {
        const auto trace = h->host().trace();
        std::vector<std::string> out;
        size_t note = 0;
        for (size_t i = 0; i <= trace.size(); ++i) {
            while (note < windowNotes.size() && windowNotes[note].first <= i) {
                if (windowNotes[note].first >= from) out.push_back(windowNotes[note].second);
                ++note;
            }
            if (i < trace.size() && i >= from && trace[i].direction == k3host::Direction::FromModule)
                out.push_back(trace[i].message.message);
        }
        return out;
    }
    size_t traceSize() const { return h->host().trace().size(); }

private:
    void installWindow() {
        m_own = context()->mainWindow;
        m_window = std::make_unique<NotingMainWindow>(
            [this](const std::string& what) { windowNotes.emplace_back(h->host().trace().size(), what); });
        context()->mainWindow = m_window.get();
    }
    void restoreWindow() {
        if (m_window && ApplicationContext::InstanceExists()) context()->mainWindow = m_own;
        m_window.reset();
    }
    UIContainerMainWindow* m_own = nullptr;
    std::unique_ptr<NotingMainWindow> m_window;
};

// Only the entries of `names`, in order.
inline std::vector<std::string> only(const std::vector<std::string>& all, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& e : all)
        for (const auto& n : names)
            if (e == n) out.push_back(e);
    return out;
}

} // namespace k3test
