// A day of supervision on the virtual clock: services that hang, crash and
// recover in a seeded random order, never more than one service and its broker
// running (the broker of an ended service may still be on its way out), none
// left once the host goes, the module's counters and threads accounted for at
// the end, and the heap no bigger than after the first relaunches. The host's log
// and trace are emptied every hour (their counts carried over), so the records
// of the harness do not grow either.
#include "SupervisionFixture.h"

#include "platform/Process.h"

#include <dirent.h>
#include <malloc.h>

#include <csignal>
#include <map>
#include <random>

namespace supervision {
namespace {

int threadCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n;
}

// Bytes in use on the heap; 0 where a sanitizer's allocator keeps the heap (it
// does not answer mallinfo2), and the heap's bounds are then left to the plain build.
size_t heapInUse() { return mallinfo2().uordblks; }

// This host's running services and brokers in the process table. A service
// starts its broker by spawning it: until the broker's program replaces the
// copy, a child of a service still shows the service's executable.
struct ProcessSample {
    int services = 0, brokers = 0;
};
ProcessSample sampleProcesses() {
    std::map<pid_t, std::string> running;
    std::vector<k3platform::ProcessEntry> table;
    k3platform::listProcesses(table);
    for (const auto& entry : table) {
        std::string path;
        if (k3platform::processExecutablePath(entry.pid, path)) running[entry.pid] = path.substr(path.rfind('/') + 1);
    }
    ProcessSample sample;
    for (const auto& [pid, name] : running) {
        pid_t parent = 0;
        const bool childOfService = k3platform::processParentId(pid, parent) && running.count(parent) &&
                                    running[parent] == "Orbel Desktop Service";
        if (name == "OrbelIPCBroker" || (name == "Orbel Desktop Service" && childOfService)) ++sample.brokers;
        else if (name == "Orbel Desktop Service") ++sample.services;
    }
    return sample;
}

class SoakTest : public SupervisionTest {
protected:
    // Counts of the log and the trace so far, carried over each emptying.
    std::map<std::string, int> logged, sent, delivered;

    int loggedAll(const std::string& text) const {
        auto it = logged.find(text);
        return (it == logged.end() ? 0 : it->second) + logCount(text);
    }
    int sentAll(const std::string& name) const {
        auto it = sent.find(name);
        return (it == sent.end() ? 0 : it->second) + sentCount(name);
    }
    int deliveredAll(const std::string& name) const {
        auto it = delivered.find(name);
        return (it == delivered.end() ? 0 : it->second) + deliveredCount(name);
    }

    // settle() over the counts carried over as well, and every answer of a
    // service delivered. Time moves on only once everything has caught up,
    // however slowly the build runs: a jump past a busy thread would skip its waits.
    void settleAll() {
        ASSERT_TRUE(waitReal([&] {
            return k3platform::Clock::participantsIdle() && hub().helloCount() >= loggedAll(kLaunchLine) &&
                   loggedAll(kStartHandledLine) + loggedAll("Doc is not ready") >= hub().startedCount() &&
                   deliveredAll("tsui.app.PingResponse") >= hub().pongCount();
        }, 60s)) << "the module and the services did not catch up: idle " << k3platform::Clock::participantsIdle()
                   << ", introduced " << hub().helloCount() << " of " << loggedAll(kLaunchLine) << " launched, handled "
                   << loggedAll(kStartHandledLine) + loggedAll("Doc is not ready") << " of " << hub().startedCount()
                   << " starts, delivered " << deliveredAll("tsui.app.PingResponse") << " of " << hub().pongCount()
                   << " answers";
    }

    void emptyRecords() {
        ASSERT_NO_FATAL_FAILURE(settleAll());
        for (const auto& record : h->sent())
            if (k3host::StandIn* receiver = h->host().findStandIn(record.targetType, record.targetID))
                receiver->clearReceived();
        // Counted from what is taken: a pong or a log line that comes in while
        // the records are emptied lands in the next count, never in neither.
        for (const auto& line : h->host().log().take())
            for (const char* text : {kLaunchLine, kStartHandledLine, "Doc is not ready", "ODS seems to be hanged",
                                     kPingLine})
                if (line.text.find(text) != std::string::npos) ++logged[text];
        for (const auto& entry : h->host().takeTrace()) {
            const std::string& name = entry.message.message;
            if (entry.direction == k3host::Direction::FromModule &&
                (name == "tsrc.app.PingRequest" || name == "OnTSRCorruption" || name == "ReleaseWaitingRequests"))
                ++sent[name];
            if (entry.direction == k3host::Direction::ToModule && name == "tsui.app.PingResponse")
                ++delivered[name];
        }
    }

    // At most one service and its broker run; the broker of an ended service
    // may still be on its way out while the next service starts its own. The
    // table is read whenever a service has introduced itself or reported its
    // start, and now and then in between.
    void step(k3platform::Duration d, bool sample) {
        ASSERT_NO_FATAL_FAILURE(settleAll());
        if (sample) {
            const ProcessSample running = sampleProcesses();
            ASSERT_LE(running.services, 1);
            ASSERT_LE(running.brokers, 2);
        }
        k3platform::Clock::advance(d);
        std::this_thread::sleep_for(1ms);
        h->pump();
    }
};

TEST_F(SoakTest, ADayOfHangsCrashesAndRecoveriesAccountsForEverything) {
    std::mt19937 random(20261227);
    // The behaviours of the services to come: never more than two faulty in a
    // row, so no run of recoveries reaches the corruption report.
    std::vector<ServiceBehaviour> plan{ServiceBehaviour::Normal};
    for (int faulty = 0; plan.size() < 400;) {
        const unsigned pick = random() % 10;
        ServiceBehaviour b = pick < 2 ? ServiceBehaviour::Hang : pick < 4 ? ServiceBehaviour::Crash
                                                                          : ServiceBehaviour::Normal;
        if (faulty == 2) b = ServiceBehaviour::Normal;
        faulty = b == ServiceBehaviour::Normal ? 0 : faulty + 1;
        plan.push_back(b);
    }

    bringUp();
    hub().setDefaultBehaviour(ServiceBehaviour::Normal);
    for (ServiceBehaviour b : plan) hub().queueBehaviour(b);
    startUp();
    ASSERT_TRUE(waitReal([&] { return logCount(kStartHandledLine) == 1; }));

    const auto start = k3platform::Clock::now();
    const auto hour = std::chrono::hours(1);
    int threadsEarly = 0, pongsSeen = 0, kills = 0, steps = 0, changesSampled = 0;
    bool healthy = false;
    int quietHours = 0, launchesLastHour = 1;
    size_t heapEarly = 0, heapLastHour = 0;
    int launchesEarly = 0;
    for (int elapsedHours = 1; elapsedHours <= 24; ++elapsedHours) {
        while (k3platform::Clock::now() < start + elapsedHours * hour) {
            // Whole cycles while the service answers; seconds while it recovers,
            // so that no wait of the module is skipped past.
            const int changes = hub().helloCount() + hub().startedCount();
            ASSERT_NO_FATAL_FAILURE(step(healthy ? std::chrono::seconds(15) : std::chrono::seconds(1),
                                         changes != changesSampled || ++steps % 40 == 0));
            changesSampled = changes;
            healthy = hub().pongCount() > pongsSeen;
            // A service that answers is healthy and says so, as the real one does.
            if (healthy) {
                pongsSeen = hub().pongCount();
                h->send("PeriodicRefresh", "", "ODCS");
                // Now and then a healthy service is killed from outside.
                const auto pids = hub().servicePids();
                if (random() % 120 == 0 && pids.size() == 1 && ::kill(pids.front(), SIGKILL) == 0) {
                    ++kills;
                    healthy = false;
                }
            }
        }
        ASSERT_NO_FATAL_FAILURE(emptyRecords());
        // An hour without a relaunch leaves the heap as it found it.
        const int launched = loggedAll(kLaunchLine);
        if (elapsedHours > 2 && launched == launchesLastHour) {
            ++quietHours;
            if (heapLastHour > 0) {
                EXPECT_LT(heapInUse(), heapLastHour + 8 * 1024) << "hour " << elapsedHours;
            }
        }
        launchesLastHour = launched;
        heapLastHour = heapInUse();
        if (elapsedHours == 2) {
            threadsEarly = threadCount();
            heapEarly = heapInUse();
            launchesEarly = launched;
        }
    }

    // End on a healthy service: it has started, been told, and answers.
    const int pongs = hub().pongCount();
    ASSERT_TRUE(drive([&] {
        return hub().servicePids().size() == 1 && hub().pongCount() > pongs &&
               plan[std::min<size_t>(hub().helloCount(), plan.size()) - 1] == ServiceBehaviour::Normal;
    }, std::chrono::minutes(10), std::chrono::seconds(5)));
    ASSERT_NO_FATAL_FAILURE(emptyRecords());

    // Every launch introduced itself and had its start handled; only the last runs.
    const int launches = loggedAll(kLaunchLine);
    EXPECT_EQ(hub().helloCount(), launches);
    EXPECT_EQ(loggedAll(kStartHandledLine), hub().startedCount());
    EXPECT_EQ(hub().servicePids().size(), 1u);
    // Its broker is the only one left: every other ended with its service.
    EXPECT_TRUE(waitReal([] { return sampleProcesses().brokers == 1; }));
    EXPECT_EQ(sampleProcesses().services, 1);
    // Each ended service was a hang the module killed, a crash, or a kill from outside.
    int hangs = 0, crashes = 0;
    for (int i = 0; i < launches - 1; ++i) {
        hangs += plan[i] == ServiceBehaviour::Hang;
        crashes += plan[i] == ServiceBehaviour::Crash;
    }
    EXPECT_GT(hangs, 0);
    EXPECT_GT(crashes, 0);
    EXPECT_EQ(loggedAll("ODS seems to be hanged"), hangs);
    EXPECT_GT(kills, 0);
    EXPECT_EQ(launches - 1, hangs + crashes + kills);
    EXPECT_GE(sentAll("ReleaseWaitingRequests"), hangs);
    EXPECT_EQ(sentAll("OnTSRCorruption"), 0);
    // Every answer the services gave reached the module; a day of cycles ran.
    EXPECT_EQ(deliveredAll("tsui.app.PingResponse"), hub().pongCount());
    // Recoveries skip a few cycles, no more: how many recoveries a day brings
    // depends on the machine's pace (a kill from outside waits for a healthy
    // cycle), so the allowance is per recovery rather than a share of the day.
    // A recovery's pauses and the real processes' exit and start push the
    // schedule on: about half a cycle in the plain build, two under
    // ThreadSanitizer, four and a half under it on a fully loaded machine.
    // A monitor that stopped pinging would lose hundreds.
    EXPECT_GE(loggedAll(kPingLine), 24 * 60 * 4 - 8 * (launches - 1))
        << "over " << launches - 1 << " recoveries";
    EXPECT_GE(sentAll("tsrc.app.PingRequest"), hub().pingsSent());

    // No thread and no heap left behind by the recoveries.
    EXPECT_EQ(threadCount(), threadsEarly);
    EXPECT_GT(quietHours, 0);
    // Nor do the relaunches keep anything: the heap stays where it was after
    // the first of them, within the allocator's own slack. How much slack a
    // loaded machine leaves depends on how many relaunches its timing brought,
    // so the bound allows a little per relaunch: far below what one relaunch
    // kept when a relaunch leaked (3 to 4 KB each).
    if (heapEarly > 0) {
        const size_t relaunches = static_cast<size_t>(std::max(0, launches - launchesEarly));
        EXPECT_LT(heapInUse(), heapEarly + 32 * 1024 + relaunches * 512)
            << "heap grew from " << heapEarly << " over " << relaunches << " relaunches";
    }

    // The host goes, and the last service and its broker with it: none is left.
    h->host().stop();
    ProcessSample left;
    EXPECT_TRUE(waitReal([&] {
        left = sampleProcesses();
        return left.services == 0 && left.brokers == 0;
    })) << left.services << " services and " << left.brokers << " brokers left";
}

} // namespace
} // namespace supervision
