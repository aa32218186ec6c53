/*
 * Starts programs, finds running ones by name, path and owner, signals them, and tells which
 * processes have a file open. Starting goes through launch or launchViaOpen; the de-elevated forms
 * first obtain the console user's identity from consoleIdentity and pass it down. Killing and
 * quitting both choose their targets with chooseForSignal, which keeps each program's path so that
 * signalProgram can compare it at the moment of signalling. Counting walks the process table
 * itself because it matches names more loosely. Loggers arrive as void* and are cast back by
 * asLogger.
 */
#include "utils/ProcessUtils.h"

#include "platform/AppLauncher.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/RunLoop.h"
#include "platform/Users.h"
#include "platform/Workspace.h"
#include "utils/BrennLog.h"
#include "utils/FileUtils.h"
#include "utils/LogText.h"
#include "utils/StringUtils.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>

namespace BrennUtils {
namespace ProcessUtils {
namespace {

constexpr const char* kComponent = "ProcessUtils";
constexpr unsigned kLaunchFlags = 0x90001;  // defaults, asynchronous, new instance
constexpr const char* kTrackingQuery = "mv=product&mv2=tsrc";

// The cast checks nothing: the void* must have been made from an IUtilsLogger*. A pointer to a
// derived class converted straight to void* may hold a different address.
IUtilsLogger* asLogger(void* logger) { return static_cast<IUtilsLogger*>(logger); }

// A fresh name per process: a path without "/" is its own file name.
std::string fileNameOf(const std::string& path) {
    std::string name = path;
    FileUtils::GetFileNameFromPath(path, name);
    return name;
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, and char may be signed, hence
        // the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A plain text comparison that knows nothing of path components: the prefix "/Applications/Foo"
// also fits "/Applications/Foo2/x". A closing slash limits it to one folder.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// An unknown user gives an empty name, which never equals a non-empty user filter, so such a
// process is left out when a user is asked for.
std::string ownerName(uid_t uid) {
    k3platform::UserRecord user;
    return k3platform::userById(uid, user) ? user.name : std::string();
}

// One slice of the calling thread's run loop (the main loop on its own thread,
// else a plain wait on the clock).
void runLoopSlice(k3platform::Duration slice) {
    auto& loop = k3platform::RunLoop::main();
    if (loop.isLoopThread()) {
        loop.runUntil([] { return false; }, slice);
    } else {
        k3platform::Clock::sleepFor(slice);
    }
}

// The identity a de-elevated launch runs under; nullopt (with the reason logged)
// when the child could not take it on, in which case nothing is launched.
std::optional<k3platform::ChildIdentity> consoleIdentity(IUtilsLogger* logger, bool& consolePresent) {
    k3platform::UserRecord console;
    // consolePresent lets the caller tell two empty results apart: nobody logged in at the screen
    // (the login window counts as nobody), or a user this process may not switch to.
    consolePresent = k3platform::consoleUser(console) && console.name != "loginwindow";
    if (!consolePresent) return std::nullopt;
    // Real and effective ID must both be the console user's for the switch to be needless.
    // Otherwise only effective root can give a child another user, so real 501 with effective 0
    // passes even when the console user is 502.
    const bool alreadyThere = ::getuid() == console.uid && ::geteuid() == console.uid;
    if (!alreadyThere && ::geteuid() != 0) {
        brennLog(logger, kLogWarning, kComponent, "Can not change the effective user ID of process.");
        return std::nullopt;
    }
    k3platform::ChildIdentity identity;
    identity.uid = console.uid;
    identity.gid = console.gid;
    identity.userName = console.name;
    return identity;
}

// An empty identity means that the child runs as this process does. exitStatus is written only
// when wait is set and the program was spawned directly; a start through the launcher returns
// before that point.
bool launch(const std::string& path, const std::vector<std::string>& arguments, bool wait,
            int64_t& exitStatus, bool useLaunchServices, IUtilsLogger* logger,
            const std::optional<k3platform::ChildIdentity>& identity) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;

    brennLog(logger, kLogDebug, kComponent, "Launch Process at path %s", path.c_str());
    for (size_t i = 0; i < arguments.size(); ++i)
        brennLog(logger, kLogDebug, kComponent, "Launch Process With Arg %d : %s", int(i),
                 arguments[i].c_str());

    // The launcher is left for a direct spawn only when no event can be made or the file cannot be
    // resolved. Once openApplication has been called its result stands, so a failed open is not
    // followed by a second start.
    if (useLaunchServices) {
        k3platform::ActivationEvent event;
        if (k3platform::AppLauncher::makeActivationEvent(event)) {
            int error = 0;
            if (!k3platform::AppLauncher::resolveFileReference(path, error)) {
                brennLog(logger, kLogWarning, kComponent,
                         "Launch Process get FSRef  ErrorString (%s:%s), For file %s",
                         k3platform::AppLauncher::errorName(error).c_str(),
                         k3platform::AppLauncher::errorDescription(error).c_str(), path.c_str());
            } else {
                int status = k3platform::AppLauncher::openApplication(path, arguments, kLaunchFlags,
                                                                      &event, identity);
                if (status != 0) {
                    brennLog(logger, kLogWarning, kComponent,
                             "Failed in LSOpenApplication. ErrorString (%s:%s), For file %s",
                             k3platform::AppLauncher::errorName(status).c_str(),
                             k3platform::AppLauncher::errorDescription(status).c_str(), path.c_str());
                }
                return status == 0;
            }
        }
    }

    brennLog(logger, kLogInfo, kComponent, "Launch Process With Task ");
    k3platform::SpawnOptions options;
    // The spawner has to know beforehand that waitForProcess will be called for this child at the
    // end of the function.
    options.waitLater = wait;
    options.identity = identity;
    k3platform::SpawnResult child = k3platform::spawnProcess(path, arguments, options);
    if (!child.started) return false;

    if (useLaunchServices) {
        brennLog(logger, kLogInfo, kComponent, "Launching process .... %d", int(child.pid));
        // Reached only when the launcher was wanted but could not be used, so the spawned program
        // is brought to the front by hand. It is looked for at least once, then every 100 ms until
        // ten seconds have passed. Failure here is only logged; the launch still counts as done.
        const auto deadline = k3platform::Clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (k3platform::ProcessManager::isKnown(child.pid)) {
                if (k3platform::ProcessManager::bringToFront(child.pid)) {
                    brennLog(logger, kLogInfo, kComponent, "Bring to front process .... %d", int(child.pid));
                } else {
                    brennLog(logger, kLogWarning, kComponent,
                             "Failed bring front... took much time to Launch Process %s", path.c_str());
                }
                break;
            }
            runLoopSlice(std::chrono::milliseconds(100));
            if (k3platform::Clock::now() >= deadline) {
                brennLog(logger, kLogWarning, kComponent,
                         "Failed bring front... took much time to Launch Process %s", path.c_str());
                break;
            }
        }
    }
    if (wait) exitStatus = static_cast<int64_t>(k3platform::waitForProcess(child.pid));
    return true;
}

// The processes that count, kill and quit choose, with their file names.
struct Match {
    pid_t pid;
    std::string path;
    std::string fileName;
};

// Reads the process table; false when it cannot be read.
bool readTable(std::vector<k3platform::ProcessEntry>& table) { return k3platform::listProcesses(table); }

// The conditions add up, and an empty pathPrefix or userName, or anyName, switches its own test
// off. Names must match exactly, including case, unlike in the counting functions. False means
// that the table was unreadable or empty; true with nothing added to out means that no process
// matched.
bool chooseForSignal(const std::string& name, const std::string& pathPrefix, bool anyName,
                     const std::string& userName, std::vector<Match>& out) {
    std::vector<k3platform::ProcessEntry> table;
    if (!readTable(table) || table.empty()) return false;
    for (const auto& entry : table) {
        std::string path;
        // Without a readable path there is nothing to match or to compare again before signalling,
        // so the process is passed over.
        if (!k3platform::processExecutablePath(entry.pid, path)) continue;
        std::string fileName = fileNameOf(path);
        if (!anyName && fileName != name) continue;
        if (!pathPrefix.empty() && !startsWith(path, pathPrefix)) continue;
        if (!userName.empty() && ownerName(entry.uid) != userName) continue;
        out.push_back({entry.pid, path, fileName});
    }
    return true;
}

} // namespace

bool LaunchProcess(const std::string& path, const std::vector<std::string>& arguments, bool wait,
                   int64_t& exitStatus, bool useLaunchServices, void* logger) {
    return launch(path, arguments, wait, exitStatus, useLaunchServices, asLogger(logger), std::nullopt);
}

bool LaunchProcessDeElevated(const std::string& path, const std::vector<std::string>& arguments,
                             bool wait, int64_t& exitStatus, bool useLaunchServices, void* logger) {
    IUtilsLogger* own = asLogger(logger);
    brennLog(own, kLogInfo, kComponent, "Launching process in de elevated mode %s", path.c_str());
    bool consolePresent = false;
    auto identity = consoleIdentity(own, consolePresent);
    if (!consolePresent) return false;
    // The test of identity must stay in front of launch: launch takes an empty identity as "no
    // change of user" and would start the program with this process's own rights.
    bool launched = identity && launch(path, arguments, wait, exitStatus, useLaunchServices, own, identity);
    if (!launched) brennLog(own, kLogError, kComponent, "Launching the Process failed.");
    return launched;
}

namespace {
// toolArguments only serves the log; the launcher is given the path and the arguments separately.
// True therefore says that the launch was asked for, not that the application came up.
bool launchViaOpen(const std::string& appPath, const std::vector<std::string>& arguments, IUtilsLogger* logger,
                   const std::optional<k3platform::ChildIdentity>& identity) {
    std::vector<std::string> toolArguments{"-a", appPath};
    toolArguments.insert(toolArguments.end(), arguments.begin(), arguments.end());
    brennLog(logger, kLogDebug, kComponent, "Launching App using command -  /usr/bin/open ");
    for (const auto& argument : toolArguments) brennLog(logger, kLogDebug, kComponent, " %s", argument.c_str());
    k3platform::AppLauncher::openApplication(appPath, arguments, 0, nullptr, identity, "open");
    return true;
}
} // namespace

bool LaunchAppViaOpen(const std::string& appPath, const std::vector<std::string>& arguments, void* logger) {
    return launchViaOpen(appPath, arguments, asLogger(logger), std::nullopt);
}

bool LaunchAppViaOpenDeElevated(const std::string& appPath, const std::vector<std::string>& arguments,
                                void* logger) {
    IUtilsLogger* own = asLogger(logger);
    brennLog(own, kLogInfo, kComponent, "Launching App in de elevated mode %s", appPath.c_str());
    bool consolePresent = false;
    auto identity = consoleIdentity(own, consolePresent);
    // An empty identity covers both a missing console user and a refused switch. Going on without
    // one would open the application as this process's user.
    if (!identity) return false;
    return launchViaOpen(appPath, arguments, own, identity);
}

int GetProcessInstancesCount(const std::string& name, bool isRegularExpression, const std::string& userName,
                             void*) {
    return GetProcessInstancesCountForGivenPath(name, "", isRegularExpression, userName);
}

// Returns 0 both when nothing matches and when the process table cannot be read. An empty userName
// or pathPrefix matches every process.
int GetProcessInstancesCountForGivenPath(const std::string& name, const std::string& pathPrefix,
                                         bool isRegularExpression, const std::string& userName) {
    std::vector<k3platform::ProcessEntry> table;
    if (!readTable(table)) return 0;
    const bool nameIsApp = ifProcessNameOfTypeApp(name);
    int count = 0;
    for (const auto& entry : table) {
        std::string path;
        if (!k3platform::processExecutablePath(entry.pid, path)) continue;
        if (!userName.empty() && ownerName(entry.uid) != userName) continue;
        const std::string fileName = fileNameOf(path);
        if (!pathPrefix.empty() && !startsWith(path, pathPrefix)) continue;
        if (isRegularExpression) {
            // name is the pattern and is tried on the file name alone; the looser bundle match
            // below is not used for patterns.
            if (StringUtils::MatchRegularExpression(name, fileName, false)) ++count;
        } else if (equalsIgnoringAsciiCase(fileName, name)) {
            // The executable inside a bundle rarely carries the bundle's name, so a name ending in
            // ".app" is also searched for in the whole path: "Foo.app" counts
            // "/Applications/Foo.app/Contents/MacOS/Foo", and any helper running from inside that
            // bundle. The chain adds at most one for each process.
            ++count;
        } else if (nameIsApp && path.find(name) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

int GetUserProcessInstancesCount(const std::string& name, bool isRegularExpression) {
    return GetProcessInstancesCount(name, isRegularExpression, k3platform::currentUserName());
}

// Gives -1 when the table cannot be read or at least one kill failed, otherwise the number of
// processes killed. Of three matches, two killed and one already gone give 2; one killed and one
// failed give -1. A failure does not stop the loop, so failedName ends up holding the last program
// that failed and is untouched when none did.
int KillAllProcessInstancesEx(const std::string& name, std::string& failedName, const std::string& pathPrefix,
                              bool anyName, const std::string& userName) {
    // Never end processes by owner alone.
    if (anyName && pathPrefix.empty()) return 0;
    std::vector<Match> matches;
    if (!chooseForSignal(name, pathPrefix, anyName, userName, matches)) return -1;
    // A process that no longer runs the matched program (it ended and its ID
    // may be reused) is neither signalled nor counted.
    bool anyFailed = false;
    int counted = 0;
    for (const auto& match : matches) {
        auto outcome = k3platform::signalProgram(match.pid, match.path, SIGKILL);
        if (outcome == k3platform::SignalOutcome::NotThatProgram) continue;
        ++counted;
        if (outcome == k3platform::SignalOutcome::Failed) {
            anyFailed = true;
            failedName = match.fileName;
        }
    }
    return anyFailed ? -1 : counted;
}

void KillAllProcessInstances(const std::string& name, const std::string& pathPrefix, bool anyName,
                             const std::string& userName) {
    std::string failedName;
    KillAllProcessInstancesEx(name, failedName, pathPrefix, anyName, userName);
}

void KillAllUserProcessInstances(const std::string& name, const std::string& pathPrefix, bool anyName) {
    KillAllProcessInstances(name, pathPrefix, anyName, k3platform::currentUserName());
}

void QuitAllProcessInstances(const std::string& name, const std::string& pathPrefix, bool anyName,
                             const std::string& userName) {
    // The same guard as for killing: any name without a path would choose processes by owner
    // alone, or all of them.
    if (anyName && pathPrefix.empty()) return;
    std::vector<Match> matches;
    if (!chooseForSignal(name, pathPrefix, anyName, userName, matches)) return;
    // SIGTERM can be handled or ignored by the program, unlike the SIGKILL used above, so a
    // process may still be running when this returns. Outcomes are not collected.
    for (const auto& match : matches) k3platform::signalProgram(match.pid, match.path, SIGTERM);
}

std::string AppendTrackingQuery(const std::string& url) {
    std::string extended = url;
    size_t question = extended.find('?');
    // Joins with whatever the address still needs: "page" gets "?", "page?a=1" gets "&", and
    // "page?" gets nothing, as its question mark is already the last character.
    if (question == std::string::npos) {
        extended += "?";
    } else if (question != extended.size() - 1) {
        extended += "&";
    }
    return extended + kTrackingQuery;
}

namespace {
// Everything before the first colon is taken as the scheme and compared without regard to case, so
// "HTTPS:" passes. An address without a colon is refused, which includes a bare host name.
bool isOpenableURL(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    const std::string scheme = url.substr(0, colon);
    for (const char* known : {"http", "https", "mailto", "file"}) {
        if (equalsIgnoringAsciiCase(scheme, known)) return true;
    }
    return false;
}
} // namespace

bool OpenURL(const std::string& url, bool addTrackingQuery) {
    if (url.empty()) return false;
    const std::string address = addTrackingQuery ? AppendTrackingQuery(url) : url;
    if (!isOpenableURL(address)) {
        brennLog(nullptr, kLogWarning, kComponent, "OpenURL refused the address %s", logSafe(address).c_str());
        return false;
    }
    // True means that the address was accepted and handed over; whether anything opened is not
    // reported.
    k3platform::Workspace::openURL(address);
    return true;
}

int GetProcessUserName(std::string& userName) {
    userName = k3platform::currentUserName();
    return 0;
}

// A process unknown to the process manager is described from the table and its path; a known one
// gets its application's data, with the bundle name for display. A known application is left out
// when its data cannot be read or yields no executable name, so the list can be shorter than the
// table.
bool GetRunningProcesses(std::vector<ProcessInfo>& processes) {
    processes.clear();
    std::vector<k3platform::ProcessEntry> table;
    if (!readTable(table)) return false;
    for (const auto& entry : table) {
        ProcessInfo info;
        info.processID = static_cast<int64_t>(entry.pid);
        k3platform::ApplicationInfo application;
        if (!k3platform::ProcessManager::isKnown(entry.pid)) {
            info.executableName = entry.command;
            info.displayName = entry.command;
            std::string path;
            if (k3platform::processExecutablePath(entry.pid, path)) info.executablePath = path.substr(0, 4096);
            // The kernel cuts long command names: take the name from the path instead.
            if (entry.command.size() == k3platform::kMaxCommandLength) {
                info.executableName = fileNameOf(info.executablePath);
                info.displayName = info.executableName;
            }
            processes.push_back(std::move(info));
            continue;
        }
        if (!k3platform::ProcessManager::applicationInfo(entry.pid, application)) continue;
        info.executablePath = application.executablePath;
        info.executableName = fileNameOf(application.executablePath);
        info.displayName = application.bundleName.empty() ? info.executableName : application.bundleName;
        if (!info.executableName.empty()) processes.push_back(std::move(info));
    }
    return true;
}

bool GetProcessRunningMemory(uint64_t& bytes) {
    // 0 stands for a failed measurement, as a running process has some memory of its own.
    bytes = k3platform::currentProcessAnonymousMemory();
    return bytes != 0;
}

// Paths are appended and earlier contents stay. False means that no process was found with the
// file open. True can come without a new path, when the processes were found but their executables
// could not be read.
bool GetPathsOfProcessesUsingFileAtPath(const std::string& path, std::vector<std::string>& processPaths) {
    const std::vector<pid_t> pids = k3platform::processesWithFileOpen(path);
    if (pids.empty()) return false;
    for (pid_t pid : pids) {
        std::string executable;
        if (k3platform::processExecutablePath(pid, executable)) processPaths.push_back(executable);
    }
    return true;
}

// True means that something is in use; a path that is missing or cannot be examined gives false,
// as an unused one does. stopAtFirst matters only for folders: the walk ends after the first file
// in use, but all of that file's users have been recorded by then.
bool GetPathOfProcessesUsingFilesAtPath(const std::string& path, FilesInUseMap& filesInUse, bool stopAtFirst) {
    namespace fs = std::filesystem;
    std::error_code error;
    auto status = fs::status(path, error);
    if (error || !fs::exists(status)) return false;

    auto examine = [&filesInUse](const std::string& file) {
        std::vector<std::string> users;
        if (!GetPathsOfProcessesUsingFileAtPath(file, users)) return false;
        for (const auto& user : users) filesInUse.emplace(file, user);
        return true;
    };
    if (!fs::is_directory(status)) return examine(path);

    // A folder is in use when any file below it is.
    bool anyInUse = false;
    fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
    // increment reports trouble through error instead of throwing, so error is tested before walk
    // is used again. Folders closed to this process are skipped; any other error ends the walk,
    // and what was found so far still counts.
    for (fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        // Uses an error of its own, so that one entry whose type cannot be read is skipped without
        // ending the whole walk.
        std::error_code typeError;
        bool isFolder = walk->is_directory(typeError);
        if (typeError || isFolder) continue;
        if (examine(walk->path().string())) {
            anyInUse = true;
            if (stopAtFirst) break;
        }
    }
    return anyInUse;
}

bool GetListOfProcessesUsingFilesAtPath(const std::string&, FilesInUseMap&) { return true; }

} // namespace ProcessUtils
} // namespace BrennUtils

// What arrives in path is the executable's full path, not just its name.
bool getProcessNameFromPID(int pid, std::string& path) {
    return k3platform::processExecutablePath(static_cast<pid_t>(pid), path);
}

bool ifProcessNameOfTypeApp(const std::string& name) {
    // The length test comes first because size() - 4 would wrap round for a shorter name. The
    // ending is compared with its case, so "Foo.APP" does not count.
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0;
}
