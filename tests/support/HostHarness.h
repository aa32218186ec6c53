// Test harness for going through the module's real boundary: it loads a module
// into the host stand-in, sends messages through processMessage, and lets a test
// read what the module sent, change what the stand-ins answer, and look at the
// log. Each harness works in a fresh temporary folder:
//     <tempDir>/root   the platform's system root   (k3platform::settings().systemRoot)
//     <tempDir>/home   the platform's home folder   (k3platform::settings().homeFolder)
//     <tempDir>/host   the host's data folder (preferences, string tables, service socket)
//     <tempDir>/app    holds the host application's executable as the module sees it
//                      (k3platform::settings().mainExecutable), so the folders the
//                      module derives from it lie in <tempDir> too
// The test's thread becomes the main thread: records the module sends
// asynchronously wait in the main loop until pump() or pumpUntil() (those to
// the command centre excepted: it takes them at once).
//
//     k3test::HostHarness h;                                  // built bundle, started
//     h.answer("K3Prefs_CoreExt", "GetValue", "false");       // override a reply
//     EXPECT_EQ(h.startUp(), "false");                       // "PreTSRCStartedUp"
//     h.pump();
//     EXPECT_EQ(h.sent("TSRC.CmdCntr.registerMsg").size(), 1u);
//
// One harness at a time per process. Virtual time is the test's choice
// (k3platform::ScopedVirtualClock); pumpUntil waits in real time either way.
#pragma once

#include "host/Host.h"

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace k3test {

class FuzzScenario;

// The built module bundle's library, and a tiny module that echoes (see
// tests/support/module/EchoModule.cpp) for tests of the host alone.
std::string bundleModulePath();
std::string echoModulePath();

struct HarnessOptions {
    std::string modulePath;  // empty: the built bundle
    // Elements added to or replacing the host's XML command line.
    std::vector<std::pair<std::string, std::string>> commandLine;
    bool start = true;       // load and initialize the module in the constructor
    bool serviceHub = true;  // open the socket for the desktop-service stand-ins
    // The test binary's own module code behind the same entry points instead of
    // the built bundle, so that a test can also set up the module's state
    // directly (ApplicationContext::GetInstance()); messages still cross processMessage.
    bool linkedModule = false;
};

class HostHarness {
public:
    explicit HostHarness(HarnessOptions options = {});
    ~HostHarness();
    HostHarness(const HostHarness&) = delete;
    HostHarness& operator=(const HostHarness&) = delete;

    k3host::Host& host() { return *m_host; }
    // Whether the module loaded and was initialised (host().error() says why not).
    bool started() const { return m_host->isStarted(); }
    bool start() { return m_host->start(); }

    const std::string& tempDir() const { return m_temp; }
    std::string path(const std::string& relative) const { return m_temp + "/" + relative; }

    // Sends a message to the module (from the business-logic applet unless said);
    // the reply, or "(null)" when the module answered a null pointer.
    std::string send(const std::string& name, const std::string& xmlData = "",
                     const std::string& sourceID = "K3Container_BL");

    // The host's start-up message: "PreTSRCStartedUp" from the core with the
    // host's XML command line as its payload (it names the service socket).
    std::string startUp();

    // Runs the main loop's due work; returns how many tasks ran.
    int pump();
    // Pumps until pred() holds or the real-time limit passes; returns pred().
    bool pumpUntil(const std::function<bool()>& pred,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

    // What the module sent to the host, in order; only that message name when given.
    std::vector<k3host::HostMessage> sent(const std::string& name = "") const;
    // What the host delivered to the module (the test's sends, queued records,
    // broadcasts, messages the module sent itself), in order.
    std::vector<k3host::HostMessage> delivered(const std::string& name = "") const;
    // Puts the desktop-service stand-in where the module finds it (below the
    // temporary system root); the service then really runs when the module
    // launches it. Its behaviour: host().services().queueBehaviour(...).
    bool installService() { return m_host->installService(k3host::Host::desktopCommonFolder()); }
    // Limits the platform's process table to this host's own service processes
    // (they carry its socket on their command line), so that tests running in
    // parallel never count or end each other's; undone with the harness.
    void countOwnServicesOnly();
    // Makes a stand-in ("K3Prefs_CoreExt", "Core", "CmdCtr", ...) answer a message with a fixed text.
    void answer(const std::string& receiver, const std::string& message, const std::string& reply);
    k3host::StandIn& standIn(const std::string& idOrType) { return m_host->standIn(idOrType); }
    // Whether a log line (module's or host's) contains the text.
    bool logged(const std::string& text) const { return m_host->log().contains(text); }

private:
    std::string m_temp;
    std::unique_ptr<k3host::Host> m_host;
    std::unique_ptr<FuzzScenario> m_scenario;  // only while fuzz seeds are wanted
    bool m_processTableFiltered = false;
};

} // namespace k3test
