/*
 * Runs real programs to test starting, waiting for, listing and reaping child processes, and then
 * covers the console user, file addresses, opening addresses and property lists. A child is either
 * waited for by the caller or reaped in the background, and the spawn options decide which. Tests
 * that need to see a child's state read it from /proc, in loops with a limit because the change
 * comes at its own pace. Settings, PATH and the reaper belong to the whole process and are put
 * back or stopped by the tests that touch them.
 */
#include "platform/Process.h"

#include "platform/PropertyList.h"
#include "platform/Settings.h"
#include "platform/Users.h"
#include "platform/Workspace.h"
#include "utils/TestProcesses.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace k3platform;
using testsupport::TempFolder;

namespace {

// Returns the state letter from /proc/<pid>/stat, or '?' if the file cannot be read. The program's
// name stands in parentheses and may itself contain spaces or parentheses, so the search starts
// from the last ')'. In "42 (a) b) S 1" that is at index 8, and the state is two further on, at
// index 10.
char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

TEST(PlatformProcessTest, SpawnWaitsCapturesAndReportsSignals) {
    std::string output;
    SpawnOptions capture;
    capture.captureOutput = &output;
    SpawnResult echo = spawnProcess("/bin/echo", {"two words", "$HOME;x"}, capture);
    ASSERT_TRUE(echo.started);
    // Only capture was asked for, yet the exit status is already known: capturing output also
    // waits for the child to end.
    EXPECT_EQ(echo.terminationStatus, 0);
    EXPECT_EQ(output, "two words $HOME;x\n") << "arguments reach the program as given, no shell";

    SpawnOptions wait;
    wait.wait = true;
    EXPECT_EQ(spawnProcess("/bin/false", {}, wait).terminationStatus, 1);
    // A program that cannot be run is told apart by started, not by an exit status.
    EXPECT_FALSE(spawnProcess("/nonexistent/program", {}, wait).started);
    EXPECT_FALSE(spawnProcess("", {}, wait).started);

    SpawnOptions later;
    // Leaves the child for waitForProcess. Without this the background reaping could collect its
    // status first.
    later.waitLater = true;
    SpawnResult sleeper = spawnProcess("/bin/sleep", {"30"}, later);
    ASSERT_TRUE(sleeper.started);
    ::kill(sleeper.pid, SIGKILL);
    EXPECT_EQ(waitForProcess(sleeper.pid), SIGKILL) << "the ending signal's number";
}

TEST(PlatformProcessTest, ChildrenNobodyWaitsForAreReaped) {
    // With default options nobody will ask for the status, so the child has to be reaped in the
    // background.
    SpawnResult child = spawnProcess("/bin/true", {});
    ASSERT_TRUE(child.started);
    EXPECT_TRUE(testsupport::waitUntilGone(child.pid)) << "no zombie is left";
}

TEST(PlatformProcessTest, ZombiesAndDeletedExecutables) {
    SpawnOptions later;
    later.waitLater = true;
    SpawnResult child = spawnProcess("/bin/true", {}, later);
    ASSERT_TRUE(child.started);
    // Waits at most 500 times 5 ms, or 2.5 seconds. The child stays a zombie because waitLater
    // keeps it from being reaped.
    for (int i = 0; i < 500 && processState(child.pid) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(processState(child.pid), 'Z');
    std::string path = "untouched";
    EXPECT_FALSE(processExecutablePath(child.pid, path)) << "a zombie has no executable";
    EXPECT_EQ(path, "untouched");
    // Collects the status, which also removes the zombie.
    EXPECT_EQ(waitForProcess(child.pid), 0);

    TempFolder temp;
    testsupport::FakePrograms fakes;
    const std::string program = temp / "Gone Soon";
    pid_t pid = fakes.start(program);
    ASSERT_GT(pid, 0);
    // The program keeps running after its file is removed. Linux then adds " (deleted)" to the
    // link in /proc, and the lookup has to cut that off.
    std::filesystem::remove(program);
    EXPECT_TRUE(processExecutablePath(pid, path));
    EXPECT_EQ(path, program) << "the deletion mark is not part of the name";

    std::vector<ProcessEntry> table;
    ASSERT_TRUE(listProcesses(table));
    auto entry = std::find_if(table.begin(), table.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
    ASSERT_NE(entry, table.end());
    EXPECT_EQ(entry->uid, ::geteuid());
    // The space in the name shows that the process table does not split the command at blanks.
    EXPECT_EQ(entry->command, "Gone Soon");
    pid_t parent = 0;
    EXPECT_TRUE(processParentId(pid, parent));
    EXPECT_EQ(parent, ::getpid());
}

TEST(PlatformProcessTest, IdentityIsSwitchedFullyInTheChildOrNothingRuns) {
    UserRecord nobody;
    if (!userByName("nobody", nobody)) GTEST_SKIP() << "no user 'nobody'";
    std::string output;
    SpawnOptions options;
    options.captureOutput = &output;
    options.identity = ChildIdentity{nobody.uid, nobody.gid, nobody.name};
    SpawnResult result = spawnProcess("/usr/bin/id", {}, options);
    // Only root may become another user, so the two branches test a full switch and a refused one.
    if (::geteuid() == 0) {
        ASSERT_TRUE(result.started);
        const std::string uid = std::to_string(nobody.uid), gid = std::to_string(nobody.gid);
        EXPECT_NE(output.find("uid=" + uid + "("), std::string::npos) << output;
        EXPECT_NE(output.find("gid=" + gid + "("), std::string::npos) << output;
        // The id program prints euid only when it differs from the real user ID.
        EXPECT_EQ(output.find("euid="), std::string::npos) << "real and effective IDs agree: " << output;
        EXPECT_EQ(output.find("(root)"), std::string::npos) << "no group of root stays: " << output;
    } else {
        EXPECT_FALSE(result.started) << "a switch that fails runs nothing";
        EXPECT_TRUE(output.empty());
    }
    EXPECT_EQ(::geteuid(), ::getuid()) << "the parent's identity is never changed";
}

// A child gets standard input, output and error, and none of the parent's
// other descriptors, whichever way it is started.
TEST(PlatformProcessTest, ChildrenInheritOnlyTheStandardDescriptors) {
    TempFolder temp;
    // Opened without the close-on-exec flag, so the child would inherit it unless the spawn code
    // closes it.
    const int held = ::open((temp / "held open").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(held, 3);
    UserRecord self;
    ASSERT_TRUE(userById(::getuid(), self));
    // Resolved because /bin/sleep may be reached through links, while a running process is known
    // by its final path.
    const std::string sleep = std::filesystem::canonical("/bin/sleep").string();
    // Starting with and without an identity are separate cases, and each must close the extra
    // descriptors.
    for (const bool switchIdentity : {false, true}) {
        SCOPED_TRACE(switchIdentity ? "identity switched in the child" : "spawned");
        SpawnOptions options;
        options.waitLater = true;
        if (switchIdentity) options.identity = ChildIdentity{self.uid, self.gid, self.name};
        SpawnResult child = spawnProcess(sleep, {"30"}, options);
        ASSERT_TRUE(child.started);
        ASSERT_TRUE(testsupport::waitUntilRunning(child.pid, sleep));
        // Asleep in the program: its exec, which closes the rest, is over.
        for (int i = 0; i < 500 && processState(child.pid) != 'S'; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(testsupport::openDescriptors(child.pid), (std::vector<int>{0, 1, 2}));
        ::kill(child.pid, SIGKILL);
        EXPECT_EQ(waitForProcess(child.pid), SIGKILL);
    }
    ::close(held);
}

// Reaping stops and starts again: a child that ends while nothing reaps is
// reaped once reaping starts again.
TEST(PlatformProcessTest, ReapingStopsAndStartsAgain) {
    SpawnResult first = spawnProcess("/bin/sleep", {"30"});
    ASSERT_TRUE(first.started);
    // Must come before the kill, or the child could be reaped before its zombie state is seen.
    stopReaping();
    ::kill(first.pid, SIGKILL);
    for (int i = 0; i < 500 && processState(first.pid) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(processState(first.pid), 'Z') << "nothing reaps while stopped";
    // No call starts the reaping explicitly: spawning another child does, and the one left over
    // from before is then collected too.
    SpawnResult second = spawnProcess("/bin/true", {});
    ASSERT_TRUE(second.started);
    EXPECT_TRUE(testsupport::waitUntilGone(second.pid));
    EXPECT_TRUE(testsupport::waitUntilGone(first.pid));
    stopReaping();
}

TEST(PlatformProcessTest, ConsoleUserAndFileUrls) {
    UserRecord user;
    settings().consoleUser = "loginwindow";
    EXPECT_FALSE(consoleUser(user));
    // The call reports failure but still fills in the name it found.
    EXPECT_EQ(user.name, "loginwindow");
    settings().consoleUser = "";
    EXPECT_TRUE(consoleUser(user));
    EXPECT_EQ(user.uid, ::getuid());
    resetSettings();

    // Each byte outside the plain set becomes a percent code: a space is %20, a percent sign is
    // %25, and é is two bytes in UTF-8, hence %C3%A9. Slashes stay.
    EXPECT_EQ(Workspace::fileURL("/tmp/a b/c%d/é"), "file:///tmp/a%20b/c%25d/%C3%A9");
    // "./" vanishes and "y/.." cancels out, which leaves /x/z.
    EXPECT_EQ(Workspace::fileURL("/x/./y/../z"), "file:///x/z");
}

// Opening for real hands the address to the desktop's opener as one argument,
// never through a shell: characters a shell would act on stay in the text.
TEST(PlatformProcessTest, OpeningForRealPassesTheAddressAsOneArgumentToTheOpener) {
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    const std::string result = temp / "args";
    {
        std::ofstream script(temp / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << result << ".part\"\nmv \"" << result << ".part\" \""
               << result << "\"\n";
    }
    ASSERT_EQ(::chmod((temp / "xdg-open").c_str(), 0755), 0);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (temp.path() + ":" + savedPath).c_str(), 1);
    // Without this setting the address would not reach the opener.
    settings().openUrlsForReal = true;
    Workspace::reset();

    // Were a shell to read this, the semicolon would end the command and touch would create the
    // file "owned", which is checked for below.
    const std::string url = "https://help.example/a b?q=1;touch " + (temp / "owned") + "&x=$(id)`id`";
    EXPECT_TRUE(Workspace::openURL(url));
    // The opener runs on its own, so its result is awaited for up to 500 times 10 ms, or 5
    // seconds. PATH is restored only afterwards.
    for (int i = 0; i < 500 && !std::filesystem::exists(result); ++i) ::usleep(10000);
    ::setenv("PATH", savedPath.c_str(), 1);
    resetSettings();

    std::ifstream in(result);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, url);
    EXPECT_FALSE(std::filesystem::exists(temp / "owned"));
    EXPECT_EQ(Workspace::openedURLs(), std::vector<std::string>{url});
    Workspace::reset();
}

TEST(PlatformProcessTest, PropertyListsXmlAndBinary) {
    PropertyList xml;
    ASSERT_TRUE(xml.parse(std::string("<plist version=\"1.0\"><dict><key>a</key><array><string>x</string>"
                                      "</array></dict></plist>")));
    EXPECT_EQ(xml.root().entry("a").element(0).text(), "x");
    EXPECT_EQ(xml.root().entry("a").count(), 1u);
    // A missing key or an index past the end gives a value that tests false, so callers can look
    // things up without checking the size first.
    EXPECT_FALSE(xml.root().entry("missing"));
    EXPECT_FALSE(xml.root().entry("a").element(5));

    // bplist00 with a dictionary {"k": "v"}.
    const unsigned char binary[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xD1, 0x01, 0x02, 0x51, 'k', 0x51,
                                    'v', 0x08, 0x0B, 0x0D, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F};
    PropertyList bin;
    // The length is passed along because the data contains zero bytes, which would cut a C string
    // short.
    ASSERT_TRUE(bin.parse(reinterpret_cast<const char*>(binary), sizeof binary));
    EXPECT_EQ(bin.root().entry("k").text(), "v");

    PropertyList bad;
    EXPECT_FALSE(bad.parse(std::string("not a property list")));
    EXPECT_FALSE(bad.parse(std::string()));
}

} // namespace
