// Several host threads delivering at once the records the host may deliver off
// the main thread, through the C boundary in process, with the main loop served
// on this thread. Built and run under the thread sanitizer by scripts/sanitize.sh.
#include "core/FakeHost.h"
#include "core/ApplicationContext.h"
#include "core/HostBoundary.h"
#include "core/Log.h"
#include "platform/RunLoop.h"
#include "utils/BrennLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kCommandLine =
    "<CommandLineArguments><appletID>K3Container_UINative</appletID><appletVersion>1.0</appletVersion>"
    "<appletInstanceID>load-1</appletInstanceID><isHighDPI>true</isHighDPI></CommandLineArguments>";

struct Delivery {
    const char* name;
    const char* payload;
};

// Records the host delivers on its own threads: the service's start broadcast,
// the ping answer, the refresh tick, the queries, and a name nobody handles.
const Delivery kOffMainThread[] = {
    {"any.odcs.app.Launched", "<message><status>success</status></message>"},
    {"tsui.app.PingResponse", ""},
    {"PeriodicRefresh", ""},
    {"GetOSLocale", ""},
    {"GetApplicationVersion", ""},
    {"GetLocalizedString", "<data><key>IDS_OK</key></data>"},
    {"GetPropertyValue", "<data><key>isHighDPI</key></data>"},
    {"NoSuchMessage", "<data/>"},
};

constexpr int kThreads = 8;
constexpr int kRounds = 400;

std::string deliver(const Delivery& d, bool& released) {
    MessageStruct raw{};
    raw.version = 2;
    raw.targetType = "Applet";
    raw.targetID = "K3Container_UINative";
    raw.targetVersion = "1.0";
    raw.targetInstanceID = "";
    raw.sourceID = "ProcessExe";
    raw.sourceVersion = "1.0";
    raw.sourceInstanceID = "";
    raw.message = d.name;
    raw.xmlData = d.payload;
    raw.isAsync = 1;
    raw.requestID = "";
    FreeReplyFn release = nullptr;
    const char* reply = HostBoundary::processMessage(&raw, &release);
    std::string text = reply ? reply : "<null>";
    released = release == nullptr || release(reply);
    return text;
}

struct OffMainThreadLoadTest : ::testing::Test {
    FakeHost host;
    InitializationStructure table = host.table();
    std::function<void(const Delivery&, const std::string&)> onReply;

    void SetUp() override {
        k3platform::RunLoop::main().bindToCurrentThread();
        ASSERT_EQ(HostBoundary::initialize(kCommandLine, &table), 0);
    }
    void TearDown() override {
        HostBoundary::finalize();
        k3platform::RunLoop::main().clear();
        k3platform::RunLoop::main().unbind();
        kLogMessageFnPtr = nullptr;
        BrennUtils::SetLogger(nullptr, nullptr);
    }

    // Starts the senders; each delivers every record of the table kRounds times.
    std::vector<std::thread> startSenders(std::atomic<int>& done, std::atomic<int>& bad,
                                          std::atomic<bool>& stopOnFinalize) {
        std::vector<std::thread> senders;
        for (int t = 0; t < kThreads; ++t) {
            senders.emplace_back([&, t] {
                for (int round = 0; round < kRounds; ++round) {
                    const Delivery& d = kOffMainThread[(round + t) % std::size(kOffMainThread)];
                    bool released = false;
                    const std::string reply = deliver(d, released);
                    if (reply == "<null>" || !released) ++bad;
                    if (onReply) onReply(d, reply);
                    if (stopOnFinalize && reply.empty() && std::strcmp(d.name, "NoSuchMessage") == 0) break;
                }
                ++done;
            });
        }
        return senders;
    }
};

TEST_F(OffMainThreadLoadTest, ConcurrentDeliveriesAllAnswerAndLeaveConsistentState) {
    // The answers of each record alone, before the load.
    std::map<std::string, std::string> alone;
    for (const Delivery& d : kOffMainThread) {
        bool released = false;
        alone[d.name] = deliver(d, released);
    }
    std::mutex lock;
    std::map<std::string, std::set<std::string>> underLoad;
    onReply = [&](const Delivery& d, const std::string& reply) {
        std::lock_guard guard(lock);
        underLoad[d.name].insert(reply);
    };
    std::atomic<int> done{0}, bad{0};
    std::atomic<bool> stopOnFinalize{false};
    auto senders = startSenders(done, bad, stopOnFinalize);
    while (done < kThreads) {
        k3platform::RunLoop::main().runPending();
        std::this_thread::yield();
    }
    for (auto& s : senders) s.join();
    k3platform::RunLoop::main().runPending();
    EXPECT_EQ(bad, 0);
    // Under load every record answers as it does alone.
    for (const Delivery& d : kOffMainThread) {
        EXPECT_EQ(underLoad[d.name], std::set<std::string>{alone[d.name]}) << d.name;
    }

    // Still answering as before the load, and the ping answer last reset the miss count.
    bool released = false;
    EXPECT_EQ(deliver({"NoSuchMessage", ""}, released), "MethodNotFoundError");
    EXPECT_EQ(deliver({"tsui.app.PingResponse", ""}, released), "Success");
    EXPECT_EQ(ApplicationContext::GetInstance()->pingMissCount, 0);
}

TEST_F(OffMainThreadLoadTest, FinalizeDuringLoadWaitsAndLaterDeliveriesAnswerEmpty) {
    std::atomic<int> done{0}, bad{0};
    std::atomic<bool> stopOnFinalize{true};
    auto senders = startSenders(done, bad, stopOnFinalize);
    // Let some deliveries through, then end the module under them.
    for (int i = 0; i < 50; ++i) {
        k3platform::RunLoop::main().runPending();
        std::this_thread::yield();
    }
    EXPECT_EQ(HostBoundary::finalize(), 0);
    for (auto& s : senders) s.join();
    EXPECT_EQ(bad, 0);
    EXPECT_FALSE(ApplicationContext::InstanceExists());
    bool released = false;
    EXPECT_EQ(deliver({"tsui.app.PingResponse", ""}, released), "");
}

} // namespace
