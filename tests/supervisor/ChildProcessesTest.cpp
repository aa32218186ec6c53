// The desktop service and its broker, as processes the module starts inside
// the host's process: they hold none of the host's descriptors, and once
// finalize has returned no thread of the module waits for them.
#include "SupervisionFixture.h"

#include "support/ThreadCount.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace supervision {
namespace {

// Where the process's descriptors lead.
std::vector<std::string> descriptorTargets(pid_t pid) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        out.push_back(std::filesystem::read_symlink(entry.path(), ec).string());
    return out;
}

TEST_F(SupervisionTest, TheServiceAndItsBrokerHoldNoneOfTheHostsDescriptors) {
    bringUp();
    // A file of the host's own, open as a host keeps its files (not closed on exec).
    const std::string held = h->path("host/held open");
    const int fd = ::open(held.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    startUp();
    ASSERT_TRUE(drive([&] { return hub().startedCount() == 1 && !hub().brokerPids().empty(); }));
    std::vector<int> pids = hub().servicePids();
    for (int broker : hub().brokerPids()) pids.push_back(broker);
    for (int pid : pids) {
        SCOPED_TRACE(pid);
        const std::vector<std::string> targets = descriptorTargets(pid);
        EXPECT_FALSE(targets.empty());
        for (const std::string& target : targets) EXPECT_NE(target, held);
    }
    ::close(fd);
}

TEST_F(SupervisionTest, NoThreadOfTheModuleWaitsForTheServiceOnceFinalizeHasReturned) {
    bringUp();
    const int threadsBefore = k3test::threadCount();
    startUp();
    ASSERT_TRUE(drive([&] { return hub().startedCount() == 1; }));
    EXPECT_EQ(h->host().module().finalize(), 0);
    EXPECT_TRUE(waitReal([&] { return k3test::threadCount() == threadsBefore; }));
    EXPECT_EQ(hub().servicePids().size(), 1u) << "the service runs on";
}

} // namespace
} // namespace supervision
