#include "utils/ProcessUtils.h"

#include "TestProcesses.h"
#include "platform/AppLauncher.h"
#include "platform/Settings.h"
#include "platform/Users.h"
#include "platform/Workspace.h"
#include "utils/BrennLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>

using namespace BrennUtils::ProcessUtils;
using testsupport::FakePrograms;
using testsupport::RecordingLogger;
using testsupport::TempFolder;

namespace {

// GoogleTest builds a fresh fixture for each test, so tag, folder and log lines are not shared.
// Members are destroyed in reverse order: fakes goes before temp, the folder its programs were
// started from.
struct ProcessUtilsTest : ::testing::Test {
    TempFolder temp;
    FakePrograms fakes;
    std::string tag = testsupport::uniqueTag();
    RecordingLogger logger;

    // Tests read AppLauncher::requests() after a launch, so recording has to be on before the test
    // body runs.
    void SetUp() override { k3platform::AppLauncher::setRecordsRequests(true); }
    void TearDown() override {
        // Senders installed by tests capture locals of the test body by reference. A failed ASSERT
        // returns before the test's own reset, so the sender is cleared here as well; otherwise a
        // later signal would call into variables that are gone.
        k3platform::setSignalSender(nullptr);
        k3platform::AppLauncher::setRecordsRequests(false);
        k3platform::AppLauncher::reset();
        k3platform::ProcessManager::reset();
        k3platform::Workspace::reset();
        k3platform::resetSettings();
    }
    bool alive(pid_t pid) { return !testsupport::processGone(pid); }
};

TEST_F(ProcessUtilsTest, CountsByFileNameWithSpacesAndEndsOnlyExactNames) {
    const std::string name = "Sample Agent " + tag;
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // The two names differ only in case. Separate folders keep the files apart, and the file name
    // alone has to tell the processes from each other.
    pid_t mixed = fakes.start(temp / ("one/" + name));
    pid_t shouting = fakes.start(temp / ("two/" + upper));
    ASSERT_GT(mixed, 0);
    ASSERT_GT(shouting, 0);

    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // Counting ignores case, so the mixed and the lower-case spelling both find 2 processes.
    // Killing, further down, does not.
    EXPECT_EQ(GetProcessInstancesCount(name, false, ""), 2);
    EXPECT_EQ(GetProcessInstancesCount(lower, false, ""), 2);
    EXPECT_EQ(GetUserProcessInstancesCount(name, false), 2);
    // The last argument filters by owner: the same name that gave 2 gives 0 for a user who does
    // not exist.
    EXPECT_EQ(GetProcessInstancesCount(name, false, "no-such-user-" + tag), 0);
    EXPECT_EQ(GetProcessInstancesCount("Sample", false, ""), 0) << "plain mode compares whole names";

    // Killing compares exactly: the lower-case name ends nothing.
    std::string failed;
    EXPECT_EQ(KillAllProcessInstancesEx(lower, failed, "", false, ""), 0);
    EXPECT_TRUE(alive(mixed));
    EXPECT_TRUE(alive(shouting));

    KillAllUserProcessInstances(name, "", false);
    EXPECT_TRUE(testsupport::waitUntilGone(mixed)) << "ended and reaped, no zombie";
    EXPECT_TRUE(alive(shouting));
    // The count ignores case, so asking for the mixed-case name now finds the upper-case survivor:
    // 2 minus the one killed leaves 1.
    EXPECT_EQ(GetUserProcessInstancesCount(name, false), 1);

    // The return value is the number of processes ended. Passing the current user as owner must
    // not filter out the test's own child.
    EXPECT_EQ(KillAllProcessInstancesEx(upper, failed, "", false, k3platform::currentUserName()), 1);
    EXPECT_TRUE(testsupport::waitUntilGone(shouting));
    EXPECT_EQ(GetUserProcessInstancesCount(name, false), 0);
    EXPECT_TRUE(failed.empty());
}

TEST_F(ProcessUtilsTest, BundleNamesPathPrefixesAndPatterns) {
    const std::string app = "Name" + tag;
    const std::string bundle = temp / ("Apps/" + app + ".app");
    ASSERT_GT(fakes.start(bundle + "/Contents/MacOS/" + app), 0);

    // One process runs, at Apps/Name<tag>.app/Contents/MacOS/Name<tag> below the temp folder. Each
    // row queries that same process, so the expected count is 1 if the rule matches and 0 if not.
    struct Row {
        std::string name, prefix;
        bool regex;
        int expected;
    } rows[] = {
        {app + ".app", "", false, 1},          // the bundle's name occurs in the path
        {app, "", false, 1},                   // the file name
        {app + ".APP", "", false, 0},          // the bundle rule is case-sensitive
        {app, temp / "Apps", false, 1},        // under the prefix
        {app, temp / "Elsewhere", false, 0},   // not under it
        {"^name" + tag + "$", "", true, 1},    // patterns ignore case
        {"^" + tag, "", true, 0},              // and match the file name only
        {"[unclosed", "", true, 0},            // a broken pattern matches nothing
    };
    for (const auto& row : rows) {
        EXPECT_EQ(GetProcessInstancesCountForGivenPath(row.name, row.prefix, row.regex, ""), row.expected)
            << row.name << " under '" << row.prefix << "'";
    }
}

TEST_F(ProcessUtilsTest, KillRulesAnyNameNeedsAPrefixAndFailuresAreReported) {
    const std::string name = "Helper " + tag;
    pid_t inside = fakes.start(temp / ("a/" + name));
    pid_t outside = fakes.start(temp / ("b/" + name));
    ASSERT_GT(inside, 0);
    ASSERT_GT(outside, 0);

    std::string failed;
    // A call that finds nothing to end returns 0, which callers can tell from the -1 of a failed
    // kill below.
    EXPECT_EQ(KillAllProcessInstancesEx("", failed, "", true, ""), 0) << "never by owner alone";
    EXPECT_EQ(KillAllProcessInstancesEx("Nothing " + tag, failed, "", false, ""), 0);

    // A kill that fails: -1 and the failed process's file name.
    k3platform::setSignalSender([&](pid_t pid, int) { return pid == outside ? -1 : 0; });
    // The fake sender fails for one process and reports success for the other, yet the total is
    // -1, not 1: a single failure decides the result.
    EXPECT_EQ(KillAllProcessInstancesEx(name, failed, "", false, ""), -1);
    EXPECT_EQ(failed, name);
    // The fake delivered no signal, so both processes are still running, and the prefix check that
    // follows can use them with real signals.
    k3platform::setSignalSender(nullptr);

    // Any name, under a prefix: only the process below it ends.
    EXPECT_EQ(KillAllProcessInstancesEx("", failed, temp / "a/", true, k3platform::currentUserName()), 1);
    EXPECT_TRUE(testsupport::waitUntilGone(inside));
    EXPECT_TRUE(alive(outside));
}

TEST_F(ProcessUtilsTest, QuitAsksWithTerminationSignal) {
    const std::string name = "Quitter " + tag;
    pid_t pid = fakes.start(temp / name);
    ASSERT_GT(pid, 0);
    std::mutex mutex;
    std::vector<std::pair<pid_t, int>> sent;
    // Records the signal and reports success without delivering it, so the process survives for
    // the real quit at the end. The lock keeps the list intact should the sender be called from
    // another thread.
    k3platform::setSignalSender([&](pid_t p, int s) {
        std::lock_guard<std::mutex> lock(mutex);
        sent.emplace_back(p, s);
        return 0;
    });
    QuitAllProcessInstances(name, "", false, "");
    QuitAllProcessInstances("", "", true, "");  // any name without a prefix: nothing
    // Comparing the whole list checks two things at once: the named process got exactly one
    // SIGTERM, and the call with an empty name and no prefix added nothing.
    EXPECT_EQ(sent, (std::vector<std::pair<pid_t, int>>{{pid, SIGTERM}}));

    k3platform::setSignalSender(nullptr);
    // With the real sender back, the same call must actually end the process, not just pick the
    // right signal.
    QuitAllProcessInstances(name, "", false, "");
    EXPECT_TRUE(testsupport::waitUntilGone(pid));
}

// A process that runs another program by the time it would be signalled (its
// ID reused, or here: it executed another image) is left alone. Each double is
// a shell under the matched name that waits on its own pipe and then executes
// /bin/sleep; the first signal turns the other double into that other program.
TEST_F(ProcessUtilsTest, EndsOnlyAProcessThatStillRunsTheMatchedProgram) {
    // path is the program file the helper matches by name; pipe is the FIFO that holds the shell
    // until a line is written to it.
    struct Double {
        std::string path, pipe;
        pid_t pid = 0;
    };
    // end runs the operation under test on a name, and signal is what the recorded call must then
    // contain, so one test body covers both killing and quitting.
    struct Row {
        const char* what;
        std::function<void(const std::string& name)> end;
        int signal;
    } rows[] = {
        {"kill",
         [](const std::string& name) {
             std::string failed;
             // Two processes match at first but only 1 is counted as ended. The one skipped
             // because it changed its program is no failure, so failed stays empty.
             EXPECT_EQ(KillAllProcessInstancesEx(name, failed, "", false, ""), 1);
             EXPECT_TRUE(failed.empty()) << failed;
         },
         SIGKILL},
        {"quit", [](const std::string& name) { QuitAllProcessInstances(name, "", false, ""); }, SIGTERM},
    };
    // A running process shows the resolved path of its program. /bin or /bin/sleep may be a
    // symbolic link, so the path is resolved before it is compared.
    const std::string sleepPath = std::filesystem::canonical("/bin/sleep");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The row's name is part of the program name, so the quit row cannot match anything left
        // from the kill row.
        const std::string name = std::string("Changer ") + row.what + " " + tag;
        Double doubles[2];
        for (int i = 0; i < 2; ++i) {
            Double& d = doubles[i];
            // Both doubles get the same file name in folders 0 and 1, so one name matches both.
            // The pipes share the temp folder and need names of their own, such as kill0.pipe and
            // kill1.pipe.
            d.path = temp / (std::to_string(i) + "/" + name);
            d.pipe = temp / (std::string(row.what) + std::to_string(i) + ".pipe");
            std::filesystem::create_directories(std::filesystem::path(d.path).parent_path());
            std::filesystem::copy_file("/bin/dash", d.path);
            // The FIFO must exist before the shell starts. Opening it for reading blocks until a
            // writer opens it, which keeps the double on its first program.
            ASSERT_EQ(::mkfifo(d.pipe.c_str(), 0600), 0);
            auto started = k3platform::spawnProcess(
                d.path, {"-c", "read x < '" + d.pipe + "'; exec /bin/sleep 60"}, {});
            ASSERT_TRUE(started.started);
            d.pid = started.pid;
            // Right after the spawn the child may not yet show the copied program as its own.
            // Without this wait the helper could miss it and signal fewer doubles than intended.
            ASSERT_TRUE(testsupport::waitUntilRunning(d.pid, d.path));
        }
        std::vector<std::pair<pid_t, int>> sent;
        // On the first signal, whichever double it is for, the other one is released: opening its
        // FIFO lets the shell's read go on, the newline completes it, and the shell executes
        // /bin/sleep. The sender returns only after that change is visible, so a helper that had
        // checked both processes up front would signal the wrong program next.
        k3platform::setSignalSender([&](pid_t pid, int signal) {
            sent.emplace_back(pid, signal);
            if (sent.size() == 1) {
                const Double& other = doubles[0].pid == pid ? doubles[1] : doubles[0];
                int fd = ::open(other.pipe.c_str(), O_WRONLY);
                EXPECT_EQ(::write(fd, "\n", 1), 1);
                ::close(fd);
                EXPECT_TRUE(testsupport::waitUntilRunning(other.pid, sleepPath));
            }
            // Reports success without sending, so the signalled double lives on until the cleanup
            // below.
            return 0;
        });
        row.end(name);
        k3platform::setSignalSender(nullptr);
        // Which double comes first is left open; what counts is that exactly one signal was sent.
        ASSERT_EQ(sent.size(), 1u) << "the double that became /bin/sleep was signalled too";
        EXPECT_EQ(sent[0].second, row.signal);
        // Neither double has been ended so far: one still waits on its pipe, the other sleeps for
        // 60 seconds. Both are killed for real and waited for before the next row.
        for (const Double& d : doubles) {
            ::kill(d.pid, SIGKILL);
            EXPECT_TRUE(testsupport::waitUntilGone(d.pid));
        }
    }
}

TEST_F(ProcessUtilsTest, LaunchThroughATaskWaitsAndReportsTheStatus) {
    // 77 is a marker. A launch that is refused must leave the caller's status alone, so it has to
    // survive the next two calls.
    int64_t status = 77;
    EXPECT_FALSE(LaunchProcess(temp / "missing", {}, true, status, false, &logger));
    EXPECT_FALSE(LaunchProcess("", {}, true, status, false, &logger));
    // Both refusals come before the first log line, so the exact list compared below starts with
    // the launch of /bin/false.
    EXPECT_TRUE(logger.lines.empty());
    EXPECT_EQ(status, 77);

    // True means the program was started and waited for, not that it succeeded: /bin/false still
    // gives true, and its exit code 1 arrives in status.
    EXPECT_TRUE(LaunchProcess("/bin/false", {"ignored"}, true, status, false, &logger));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(logger.lines, (std::vector<std::string>{"20 ProcessUtils: Launch Process at path /bin/false",
                                                      "20 ProcessUtils: Launch Process With Arg 0 : ignored",
                                                      "30 ProcessUtils: Launch Process With Task "}));
    EXPECT_TRUE(LaunchProcess("/bin/true", {}, true, status, false, &logger));
    EXPECT_EQ(status, 0);
    // The folder exists, so an existence check alone would let it through.
    EXPECT_FALSE(LaunchProcess(temp.path(), {}, true, status, false, &logger)) << "a folder is no program";
}

TEST_F(ProcessUtilsTest, LaunchServicesPathNeverFallsBackOnItsOwnError) {
    int64_t status = 5;
    k3platform::AppLauncher::setMode(k3platform::AppLauncher::Mode::RecordOnly);
    // The fifth argument selects the path: true goes to Launch Services, false, as in the test
    // above, straight to a task. The third asks to wait, but this path writes no exit code, so
    // status keeps its 5.
    EXPECT_TRUE(LaunchProcess("/bin/true", {"--a=1"}, true, status, true, &logger));
    EXPECT_EQ(status, 5) << "the Launch Services path leaves the status alone";
    auto requests = k3platform::AppLauncher::requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].flags, 0x90001u);
    ASSERT_TRUE(requests[0].event.has_value());
    EXPECT_EQ(requests[0].event->eventClass, "misc");
    EXPECT_EQ(requests[0].event->eventId, "actv");
    EXPECT_EQ(requests[0].arguments, std::vector<std::string>{"--a=1"});
    EXPECT_FALSE(logger.has("30 ProcessUtils: Launch Process With Task "));

    // The first launch logged lines too. Clearing them makes the checks below speak for the
    // failing launch alone.
    logger.lines.clear();
    k3platform::AppLauncher::setMode(k3platform::AppLauncher::Mode::Fail);
    EXPECT_FALSE(LaunchProcess("/bin/true", {}, false, status, true, &logger));
    EXPECT_TRUE(logger.has("40 ProcessUtils: Failed in LSOpenApplication. ErrorString "
                           "(kLSUnknownErr:An unknown error has occurred), For file /bin/true"));
    // A failed open is final: false is returned and no task is tried. Only a failed file
    // reference, as in the next test, leads to the task.
    EXPECT_FALSE(logger.has("30 ProcessUtils: Launch Process With Task "));
}

TEST_F(ProcessUtilsTest, FileReferenceFailureFallsBackToATaskBroughtToTheFront) {
    int64_t status = 0;
    // The file reference is made before the open request. When it fails, the launch goes on as a
    // task, which is why the final check finds no request.
    k3platform::AppLauncher::setFileReferenceFailure(k3platform::AppLauncher::kFileNotFound);
    EXPECT_TRUE(LaunchProcess("/bin/false", {}, true, status, true, &logger));
    // Launch Services was asked for, but the task did the work, so the wait is honoured and the
    // exit code 1 of /bin/false is reported.
    EXPECT_EQ(status, 1);
    ASSERT_EQ(k3platform::ProcessManager::frontRequests().size(), 1u);
    // LaunchProcess does not hand out the child's ID. It is taken from the recorded front request
    // and then has to match both logged IDs.
    const int pid = k3platform::ProcessManager::frontRequests()[0];
    EXPECT_EQ(logger.lines,
              (std::vector<std::string>{
                  "20 ProcessUtils: Launch Process at path /bin/false",
                  "40 ProcessUtils: Launch Process get FSRef  ErrorString (fnfErr:File not found), For file /bin/false",
                  "30 ProcessUtils: Launch Process With Task ",
                  "30 ProcessUtils: Launching process .... " + std::to_string(pid),
                  "30 ProcessUtils: Bring to front process .... " + std::to_string(pid)}));
    EXPECT_TRUE(k3platform::AppLauncher::requests().empty());
}

TEST_F(ProcessUtilsTest, LaunchServicesReallyStartsTheApplicationDetached) {
    const std::string app = "Service" + tag;
    const std::string bundle = temp / (app + ".app");
    std::filesystem::create_directories(bundle + "/Contents/MacOS");
    // The executable carries the bundle's name and no Info.plist is written, so the program has to
    // be found from the folder layout alone.
    std::filesystem::copy_file("/bin/sleep", bundle + "/Contents/MacOS/" + app);
    int64_t status = 0;
    // No mode is set here, so the launcher really starts the program, with 60 as the sleep time.
    ASSERT_TRUE(LaunchProcess(bundle, {"60"}, false, status, true));
    auto requests = k3platform::AppLauncher::requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_GT(requests[0].pid, 0);
    // The request's ID may exist before the new program runs under its own name, so the count has
    // to wait for that.
    testsupport::waitUntilRunning(requests[0].pid, bundle + "/Contents/MacOS/" + app);
    EXPECT_EQ(GetUserProcessInstancesCount(app, false), 1);
    KillAllUserProcessInstances(app, "", false);
    EXPECT_TRUE(testsupport::waitUntilGone(requests[0].pid));
}

TEST_F(ProcessUtilsTest, DeElevatedLaunchNeedsAConsoleUser) {
    int64_t status = 9;
    k3platform::AppLauncher::setMode(k3platform::AppLauncher::Mode::RecordOnly);
    // Two ways to have no usable console user: loginwindow, which macOS reports while nobody is
    // logged in, and a name without an account. Both must be refused before any request is made or
    // status is touched.
    for (const char* nobody : {"loginwindow", "no-such-user-k3"}) {
        k3platform::settings().consoleUser = nobody;
        EXPECT_FALSE(LaunchProcessDeElevated("/bin/true", {}, true, status, false, &logger));
        EXPECT_FALSE(LaunchAppViaOpenDeElevated("/bin/true", {}, &logger));
    }
    EXPECT_TRUE(k3platform::AppLauncher::requests().empty());
    EXPECT_EQ(status, 9);

    // The console user is the user of the process: the child takes on that identity.
    k3platform::settings().consoleUser = "";
    EXPECT_TRUE(LaunchProcessDeElevated("/bin/false", {}, true, status, false, &logger));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(LaunchAppViaOpenDeElevated("/bin/true", {"x"}, &logger));
    auto requests = k3platform::AppLauncher::requests();
    // Only the open call leaves a request. The launch before it had the Launch Services flag off
    // and went through a task.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].via, "open");
    EXPECT_EQ(requests[0].asUser, std::optional<uid_t>(::getuid()));
}

TEST_F(ProcessUtilsTest, LaunchViaOpenLogsTheToolArguments) {
    k3platform::AppLauncher::setMode(k3platform::AppLauncher::Mode::RecordOnly);
    EXPECT_TRUE(LaunchAppViaOpen("/opt/Some App.app", {"--x=1"}, &logger));
    // Each tool argument is logged on a line of its own, and the path with a space stays one
    // argument.
    EXPECT_EQ(logger.lines, (std::vector<std::string>{"20 ProcessUtils: Launching App using command -  /usr/bin/open ",
                                                      "20 ProcessUtils:  -a",
                                                      "20 ProcessUtils:  /opt/Some App.app",
                                                      "20 ProcessUtils:  --x=1"}));
    auto requests = k3platform::AppLauncher::requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/opt/Some App.app");
    EXPECT_EQ(requests[0].arguments, std::vector<std::string>{"--x=1"});
}

TEST_F(ProcessUtilsTest, OpenURLAppendsTheTrackingQuery) {
    // The query is joined with "?" if the address has none, with nothing if it ends in "?", and
    // with "&" otherwise. An address already ending in "&" therefore gets "&&". With tracking off
    // the address is opened unchanged.
    struct Row {
        std::string url;
        bool tracking;
        std::string opened;
    } rows[] = {
        {"https://h.example/page", true, "https://h.example/page?mv=product&mv2=tsrc"},
        {"https://h.example/page?", true, "https://h.example/page?mv=product&mv2=tsrc"},
        {"https://h.example/page?a=1", true, "https://h.example/page?a=1&mv=product&mv2=tsrc"},
        {"https://h.example/page?a=1&", true, "https://h.example/page?a=1&&mv=product&mv2=tsrc"},
        {"https://help.example/x?a=1", false, "https://help.example/x?a=1"},
    };
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        EXPECT_TRUE(OpenURL(row.url, row.tracking));
        expected.push_back(row.opened);
    }
    // An empty address is refused even with tracking on, and the list compared next shows that
    // nothing was opened for it.
    EXPECT_FALSE(OpenURL("", true));
    EXPECT_EQ(k3platform::Workspace::openedURLs(), expected);
}

// The opener takes a leading "-" as an option of its own, and other schemes
// start whatever handler claims them: only the schemes the module opens pass,
// whatever their case; everything else is refused with a warning.
TEST_F(ProcessUtilsTest, OpenURLOpensOnlyTheSchemesTheModuleUses) {
    // OpenURL takes no logger, so its warnings are caught through the module's global one. It must
    // be unset before the fixture's logger is destroyed; only EXPECTs stand in between, so a
    // failed check cannot skip that.
    BrennUtils::SetLogger(nullptr, &logger);
    const std::string opened[] = {"http://h.example/a", "HTTPS://h.example/a", "mailto:help@h.example",
                                  "file:///tmp/error%20page.html"};
    for (const auto& url : opened) EXPECT_TRUE(OpenURL(url, false)) << url;
    EXPECT_TRUE(logger.lines.empty());

    // Besides options and foreign schemes, these are near misses: a space before the scheme, no
    // scheme, a missing colon and an empty scheme.
    const std::string refused[] = {"-x", "--help", "-https://h.example", " https://h.example", "javascript:alert(1)",
                                   "ftp://h.example/a", "h.example/a", "https//h.example", "://h.example"};
    for (const auto& url : refused) {
        logger.lines.clear();
        EXPECT_FALSE(OpenURL(url, false)) << url;
        EXPECT_EQ(logger.lines, std::vector<std::string>{"40 ProcessUtils: OpenURL refused the address " + url})
            << url;
    }
    logger.lines.clear();
    // The line break is logged as a backslash and an n, so an address cannot start a log line of
    // its own.
    EXPECT_FALSE(OpenURL("-x\nERROR forged", false));
    EXPECT_EQ(logger.lines, std::vector<std::string>{"40 ProcessUtils: OpenURL refused the address -x\\nERROR forged"});
    logger.lines.clear();
    EXPECT_FALSE(OpenURL("--help", true)) << "the tracking query makes no address of it";
    EXPECT_EQ(logger.lines.size(), 1u);
    BrennUtils::SetLogger(nullptr, nullptr);
    // The whole list is compared: no refused address got through, and the accepted ones were
    // passed on unchanged, with HTTPS still in capitals.
    EXPECT_EQ(k3platform::Workspace::openedURLs(), std::vector<std::string>(std::begin(opened), std::end(opened)));
}

TEST_F(ProcessUtilsTest, NamesOfTypeApp) {
    // The test is a case-sensitive match on the ending ".app"; the bare word without the dot does
    // not count.
    EXPECT_TRUE(ifProcessNameOfTypeApp("Name.app"));
    EXPECT_FALSE(ifProcessNameOfTypeApp("Name.APP"));
    EXPECT_FALSE(ifProcessNameOfTypeApp("app"));
    EXPECT_FALSE(ifProcessNameOfTypeApp("Name.app/x"));
}

TEST_F(ProcessUtilsTest, ProcessesAndFilesInUse) {
    std::string self;
    ASSERT_TRUE(getProcessNameFromPID(::getpid(), self));
    // Despite its name the function yields the full path of the executable, not just the file
    // name.
    EXPECT_EQ(self, std::filesystem::canonical("/proc/self/exe").string());
    // A failure leaves the output as it was.
    for (int pid : {-1, 0, std::numeric_limits<int>::max()}) {
        std::string none = "kept";
        EXPECT_FALSE(getProcessNameFromPID(pid, none)) << pid;
        EXPECT_EQ(none, "kept") << pid;
    }

    std::vector<ProcessInfo> processes;
    EXPECT_TRUE(GetRunningProcesses(processes));
    auto mine = std::find_if(processes.begin(), processes.end(),
                             [](const ProcessInfo& p) { return p.processID == ::getpid(); });
    ASSERT_NE(mine, processes.end());
    EXPECT_EQ(mine->executablePath, self);

    std::filesystem::create_directories(temp / "folder/sub");
    const std::string held = temp / "folder/sub/held.txt";
    const std::string idle = temp / "folder/idle.txt";
    // held stays open in this process until the fclose further down, which makes the test itself
    // the process to be found. idle is closed at once and must not show up.
    std::FILE* f = std::fopen(held.c_str(), "w");
    std::fclose(std::fopen(idle.c_str(), "w"));
    ASSERT_NE(f, nullptr);

    // The seed entry shows that results are appended to the caller's list, not put in place of it.
    std::vector<std::string> users{"seed"};
    EXPECT_TRUE(GetPathsOfProcessesUsingFileAtPath(held, users));
    EXPECT_EQ(users, (std::vector<std::string>{"seed", self}));
    EXPECT_FALSE(GetPathsOfProcessesUsingFileAtPath(idle, users));

    FilesInUseMap map;
    EXPECT_TRUE(GetPathOfProcessesUsingFilesAtPath(temp / "folder", map, false));
    // The search goes down into sub, and idle.txt has no entry: the map goes from a file in use to
    // the path of the process using it.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, held);
    EXPECT_EQ(map.begin()->second, self);
    EXPECT_FALSE(GetPathOfProcessesUsingFilesAtPath(temp / "nothing", map, true));
    std::fclose(f);

    FilesInUseMap empty;
    // Nothing is held open by now. This function answers true with an empty map, while the
    // single-file query above answered false for an unused file.
    EXPECT_TRUE(GetListOfProcessesUsingFilesAtPath(temp.path(), empty));
    EXPECT_TRUE(empty.empty());

    uint64_t memory = 0;
    EXPECT_TRUE(GetProcessRunningMemory(memory));
    EXPECT_GT(memory, 0u);
    std::string user;
    // Success is 0 here, unlike the bool results of the calls above.
    EXPECT_EQ(GetProcessUserName(user), 0);
    EXPECT_EQ(user, k3platform::currentUserName());
}

} // namespace
