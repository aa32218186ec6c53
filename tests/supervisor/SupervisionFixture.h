// A host with the built module and the real desktop-service stand-in installed
// where the module looks for it, on the virtual clock. The process table is
// limited to this host's own service processes (they carry its socket on their
// command line), so tests running in parallel never count or end each other's.
//
// Virtual time moves only through drive(), which advances it in small steps
// and, between steps, lets everything catch up (see settle()).
#pragma once

#include "support/HostHarness.h"

#include "platform/Clock.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace supervision {

using namespace std::chrono_literals;
using k3host::ServiceBehaviour;
using CommandLine = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kLaunchLine = "Inside launchODSExecutableHelper Going to launch ODS from path";
constexpr const char* kPingLine = "periodic Orbel Desktop Service Ping >> pingMissCount";
constexpr const char* kStartHandledLine = "LoadTimeLogs: End OnTSRCStartedUp...";

// The arguments of a running process.
inline std::vector<std::string> processArguments(pid_t pid) {
    std::string area;
    std::vector<std::string> out;
    if (!k3platform::processArgumentArea(pid, area)) return out;
    size_t start = 0;
    while (start < area.size()) {
        const size_t end = area.find('\0', start);
        out.push_back(area.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The document without its declaration and without the layout between elements.
inline std::string compact(const std::string& xml) {
    std::string out;
    size_t i = 0;
    if (xml.rfind("<?xml", 0) == 0) i = xml.find("?>") + 2;
    for (; i < xml.size(); ++i) {
        if (xml[i] == '\n') {
            while (i + 1 < xml.size() && xml[i + 1] == ' ') ++i;
            continue;
        }
        out += xml[i];
    }
    return out;
}

class SupervisionTest : public ::testing::Test {
protected:
    void TearDown() override {
        h.reset();  // the services exit with the host's socket; finalize joins the module's threads
        k3platform::setProcessTableFilter(nullptr);
    }

    // Loads and initialises the module; the service is installed unless said.
    void bringUp(const CommandLine& commandLine = {}, bool install = true) {
        k3test::HarnessOptions options;
        options.commandLine = commandLine;
        h = std::make_unique<k3test::HostHarness>(options);
        ASSERT_TRUE(h->started()) << h->host().error();
        const std::string mine = "--hostSocket=" + hub().socketPath();
        k3platform::setProcessTableFilter([mine](pid_t pid) {
            std::string area;
            return k3platform::processArgumentArea(pid, area) && area.find(mine) != std::string::npos;
        });
        if (install) {
            ASSERT_TRUE(h->installService());
        }
    }

    // "PreTSRCStartedUp" with the host's command line, elements replaced or added.
    std::string startUp(const CommandLine& changes = {}) {
        std::string xml = h->host().commandLineXml();
        for (const auto& [name, value] : changes) {
            const std::string open = "<" + name + ">", close = "</" + name + ">";
            const size_t at = xml.find(open);
            if (at == std::string::npos) {
                xml.insert(xml.rfind("</CommandLineArguments>"), open + value + close);
            } else {
                const size_t end = xml.find(close, at);
                xml.replace(at + open.size(), end - at - open.size(), value);
            }
        }
        return h->send("PreTSRCStartedUp", xml);
    }

    k3host::ServiceHub& hub() { return h->host().services(); }

    // Starts a service of this host, as if it ran before the module started.
    bool spawnEarlyService() {
        const std::string exe = k3host::Host::desktopCommonFolder() +
                                "/ODS/Orbel Desktop Service.app/Contents/MacOS/Orbel Desktop Service";
        return k3platform::spawnProcess(exe, {"--hostSocket=" + hub().socketPath()}).started;
    }

    int logCount(const std::string& text) const {
        int n = 0;
        for (const auto& e : h->host().log().entries())
            if (e.text.find(text) != std::string::npos) ++n;
        return n;
    }
    int launches() const { return logCount(kLaunchLine); }
    // Calls of the UI manager's view creation.
    int createViews() const { return logCount("LoadTimeLogsCreateView"); }
    int sentCount(const std::string& name) const { return int(h->sent(name).size()); }
    int deliveredCount(const std::string& name) const { return int(h->delivered(name).size()); }

    // Real time only: pumps the main loop until pred holds.
    bool waitReal(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s) {
        return h->pumpUntil(pred, limit);
    }

    // Lets the module's threads and the real processes catch up: every thread
    // of the module waits for a deadline still ahead, every launched service
    // has introduced itself, and every start it reported has been handled.
    void settle() {
        waitReal([&] {
            return k3platform::Clock::participantsIdle() && hub().helloCount() >= launches() - m_failedLaunches &&
                   logCount(kStartHandledLine) + logCount("Doc is not ready") >= hub().startedCount();
        }, 5s);
    }

    // Advances virtual time in steps until pred holds; false when limit passes first.
    bool drive(const std::function<bool()>& pred, k3platform::Duration limit = std::chrono::seconds(120),
               k3platform::Duration step = std::chrono::seconds(1)) {
        const auto end = k3platform::Clock::now() + limit;
        for (;;) {
            settle();
            if (pred()) return true;
            if (k3platform::Clock::now() >= end) return false;
            k3platform::Clock::advance(step);
            std::this_thread::sleep_for(1ms);
            h->pump();
        }
    }

    // Once the monitor waits for its next cycle, an answer puts its count of
    // missed pings back to 0 (whether its first cycle pinged or not); the
    // pings sent so far.
    int resetPingCount() {
        waitReal([] { return k3platform::Clock::participantsIdle(); });
        EXPECT_EQ(h->send("tsui.app.PingResponse", "", "ODCS"), "Success");
        return sentCount("tsrc.app.PingRequest");
    }

    // One refresh cycle of the service monitor: until its next ping line.
    bool cycle() {
        const int before = logCount(kPingLine);
        return drive([&] { return logCount(kPingLine) > before; }, std::chrono::seconds(20));
    }

    // Launches that cannot introduce themselves (the executable is missing).
    int m_failedLaunches = 0;
    k3platform::ScopedVirtualClock m_clock;
    std::unique_ptr<k3test::HostHarness> h;
};

} // namespace supervision
