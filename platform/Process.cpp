/*
 * Reads process facts out of /proc, sends signals and starts child programs. Launches enter
 * through spawnProcess: without an identity it uses posix_spawn, with one it goes through
 * spawnWithIdentity, which forks, and runChild, which switches user and groups before the exec.
 * Afterwards the child is waited for, left to the caller or handed to the background reaper.
 * signalProgram relies on processExecutablePath to check its target before it signals. The signal
 * sender and the table filter are globals with a mutex each, and are copied out under it so that
 * they run unlocked.
 */
#include "platform/Process.h"

#include "platform/DirectoryStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

extern char** environ;

namespace k3platform {
namespace {

bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Accepts digits only, which picks the process folders out of /proc: "1234" gives 1234, while
// "self" and "0" give false. The range is tested after each digit, so an overlong number is
// refused as soon as it passes INT_MAX.
bool parsePid(const char* name, pid_t& pid) {
    if (!name || !*name) return false;
    long value = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return false;
    }
    pid = static_cast<pid_t>(value);
    return pid > 0;
}

std::string procPath(pid_t pid, const char* leaf) {
    return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// The Uid line lists the real ID first and the effective one second, so "Uid: 1000 0 0 0" gives 0.
// A status file that cannot be opened yields no lines and therefore false.
bool readEffectiveUid(pid_t pid, uid_t& uid) {
    std::ifstream in(procPath(pid, "status"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        unsigned long real = 0, effective = 0;
        if (!(fields >> real >> effective)) return false;
        uid = static_cast<uid_t>(effective);
        return true;
    }
    return false;
}

std::string readLink(const std::string& path) {
    std::vector<char> buffer(PATH_MAX + 1);
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink cuts a long target short without an error and adds no terminator. A completely
        // filled buffer may thus hold a truncated path, and is doubled and read again.
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::mutex g_senderMutex;
SignalSender g_sender;

std::mutex g_filterMutex;
ProcessTableFilter g_filter;

int waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // An interrupted wait is repeated; any other error, such as a pid that is not our child,
        // gives -1.
        if (errno != EINTR) return -1;
    }
    return terminationStatus(status);
}

// The pointers borrow the strings' own storage, so path and arguments must outlive the result and
// stay unchanged. The closing null is what ends the vector for exec.
std::vector<char*> makeArgv(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Reads until end of file, which comes only once every copy of the pipe's write end is closed,
// including those held by the child's own descendants.
void readAll(int fd, std::string& out) {
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
}

// The child of a launch that switches identity. Only async-signal-safe calls
// between fork and exec; the groups were looked up before the fork.
[[noreturn]] void runChild(const std::string& path, char* const* argv, const SpawnOptions& options,
                           const std::vector<gid_t>& groups, int outputFd, int reportFd, int descriptorLimit) {
    auto fail = [reportFd]() {
        // Saved at once, before another call can change it. The parent reads this number from the
        // report pipe, and _exit leaves the exit handlers and stdio buffers copied from the parent
        // alone.
        int error = errno;
        ssize_t ignored = ::write(reportFd, &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    };
    if (options.newSession) ::setsid();
    // dup2 clears close-on-exec on the copy, so standard output survives the exec although
    // outputFd itself does not.
    if (outputFd >= 0 && ::dup2(outputFd, STDOUT_FILENO) < 0) fail();
    // Only standard input, output and error go on to the program (the report
    // pipe is close-on-exec already, and stays open until the exec).
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // Used when the kernel refuses the close_range call. Descriptors are marked rather than
        // closed, since the report pipe is still needed if a later step fails.
        for (int fd = STDERR_FILENO + 1; fd < descriptorLimit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    if (options.identity) {
        const ChildIdentity& id = *options.identity;
        // An unprivileged process may not call setgroups, so one that already has the wanted IDs
        // skips the switch. Root does not skip it even when the target is root, so that the groups
        // are still set.
        bool alreadyThere = ::getuid() == id.uid && ::geteuid() == id.uid && ::getgid() == id.gid &&
                            ::getegid() == id.gid && ::geteuid() != 0;
        if (!alreadyThere) {
            // The order matters: once setuid has given up root, neither the groups nor the group
            // ID could be changed.
            if (::setgroups(groups.size(), groups.data()) != 0) fail();
            if (::setgid(id.gid) != 0) fail();
            if (::setuid(id.uid) != 0) fail();
            if (::getuid() != id.uid || ::geteuid() != id.uid || ::getgid() != id.gid ||
                ::getegid() != id.gid) {
                errno = EPERM;
                fail();
            }
            // A user that is not root must not be able to take root back.
            if (id.uid != 0 && ::setuid(0) == 0) {
                errno = EPERM;
                fail();
            }
        }
    }
    ::execve(path.c_str(), argv, environ);
    // Reached only when execve failed, because a successful one does not return.
    fail();
    ::_exit(127);
}

// Tells a successful exec from a failed one through a close-on-exec pipe. The exec closes the
// child's write end and the read returns 0; a failing child first writes its errno, so the read
// returns more than 0. The call blocks until one of the two happens.
SpawnResult spawnWithIdentity(const std::string& path, char* const* argv, const SpawnOptions& options,
                              int outputFd) {
    SpawnResult result;
    std::vector<gid_t> groups;
    if (options.identity) {
        int count = 32;
        groups.resize(size_t(count));
        while (::getgrouplist(options.identity->userName.c_str(), options.identity->gid, groups.data(),
                              &count) < 0) {
            // A failed call leaves the needed number in count. For a user in 40 groups the first
            // try with 32 fails, the vector grows to 72, and the second try succeeds and sets
            // count back to 40.
            groups.resize(size_t(count) + 32);
            count = int(groups.size());
        }
        groups.resize(size_t(count));
    }
    rlimit descriptors{};
    // Bounds the fallback loop in runChild: a limit of 1024 is used as it is, while an unlimited
    // or unreadable one becomes 65536.
    const int descriptorLimit =
        ::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < 65536 ? int(descriptors.rlim_cur) : 65536;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return result;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return result;
    }
    if (pid == 0) {
        ::close(report[0]);
        runChild(path, argv, options, groups, outputFd, report[1], descriptorLimit);
    }
    ::close(report[1]);
    // The parent's own write end has to be closed by now, or the read would never reach end of
    // file after a successful exec.
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n > 0) {  // the switch or the exec failed: nothing was run
        // Reaps the failed child here, since the caller gets no pid to wait for.
        waitForChild(pid);
        return result;
    }
    result.started = true;
    result.pid = pid;
    return result;
}

} // namespace

void setProcessTableFilter(ProcessTableFilter filter) {
    std::lock_guard<std::mutex> lock(g_filterMutex);
    g_filter = std::move(filter);
}

bool listProcesses(std::vector<ProcessEntry>& out) {
    ProcessTableFilter filter;
    {
        std::lock_guard<std::mutex> lock(g_filterMutex);
        filter = g_filter;
    }
    const DirectoryStream dir = openDirectory("/proc");
    if (!dir) return false;
    // Collected aside, so out keeps its contents when /proc cannot be opened.
    std::vector<ProcessEntry> entries;
    while (dirent* e = ::readdir(dir.get())) {
        pid_t pid = 0;
        if (!parsePid(e->d_name, pid)) continue;
        if (filter && !filter(pid)) continue;
        ProcessEntry entry;
        entry.pid = pid;
        if (!readEffectiveUid(pid, entry.uid)) continue;  // ended meanwhile
        std::string comm;
        // An unreadable name does not drop the process; it is listed with an empty command.
        if (readWholeFile(procPath(pid, "comm"), comm)) {
            while (!comm.empty() && comm.back() == '\n') comm.pop_back();
            entry.command = comm.substr(0, kMaxCommandLength);
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    out = std::move(entries);
    return true;
}

bool processExecutablePath(pid_t pid, std::string& path) {
    if (pid <= 0) return false;
    std::string target = readLink(procPath(pid, "exe"));
    static const std::string kDeleted = " (deleted)";
    // A target of "/opt/tool (deleted)" becomes "/opt/tool", so a program whose file was replaced
    // while it runs still compares equal to its path.
    if (target.size() > kDeleted.size() &&
        target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        target.resize(target.size() - kDeleted.size());
    }
    if (!target.empty()) {
        path = target;
        return true;
    }
    // The exe link may be unreadable, for instance for another user's process, where the argument
    // area often still is readable. This argv[0] is whatever the starter passed and need not be a
    // full path.
    std::string area;
    if (!processArgumentArea(pid, area)) return false;
    // Construction from a C string stops at the first NUL, which leaves just argv[0].
    std::string first(area.c_str());
    if (first.empty()) return false;
    path = first;
    return true;
}

bool processParentId(pid_t pid, pid_t& parent) {
    if (pid <= 0) return false;
    std::string stat;
    if (!readWholeFile(procPath(pid, "stat"), stat)) return false;
    // The command name may hold blanks and parentheses: the fields follow the last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    // From "42 (my (x) app) S 7" this leaves " S 7": state S and parent 7.
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    if (!(fields >> state >> ppid)) return false;
    parent = static_cast<pid_t>(ppid);
    return true;
}

bool processArgumentArea(pid_t pid, std::string& bytes) {
    if (pid <= 0) return false;
    return readWholeFile(procPath(pid, "cmdline"), bytes);
}

std::vector<pid_t> processesWithFileOpen(const std::string& path) {
    std::vector<pid_t> pids;
    char resolved[PATH_MAX];
    // The links under /proc show resolved paths, so the wanted path is resolved too. A path that
    // does not exist gives an empty result.
    if (!::realpath(path.c_str(), resolved)) return pids;
    const std::string wanted = resolved;
    const DirectoryStream dir = openDirectory("/proc");
    if (!dir) return pids;
    while (dirent* e = ::readdir(dir.get())) {
        pid_t pid = 0;
        if (!parsePid(e->d_name, pid)) continue;
        const std::string fdFolder = procPath(pid, "fd");
        const DirectoryStream fds = openDirectory(fdFolder.c_str());
        // Descriptor folders that may not be opened are skipped, so the result covers only
        // processes the caller may inspect.
        if (!fds) continue;
        while (dirent* fd = ::readdir(fds.get())) {
            if (fd->d_name[0] == '.') continue;
            if (readLink(fdFolder + "/" + fd->d_name) == wanted) {
                pids.push_back(pid);
                // One match is enough; going on could list the same pid twice.
                break;
            }
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

unsigned long long currentProcessAnonymousMemory() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("RssAnon:", 0) != 0) continue;
        std::istringstream fields(line.substr(8));
        unsigned long long kib = 0;
        // The kernel gives the figure in units of 1024 bytes: 2048 becomes 2097152.
        if (fields >> kib) return kib * 1024ULL;
    }
    return 0;
}

SignalSender currentSender() {
    std::lock_guard<std::mutex> lock(g_senderMutex);
    return g_sender;
}

int sendSignal(pid_t pid, int signal) {
    SignalSender sender = currentSender();
    if (sender) return sender(pid, signal);
    return ::kill(pid, signal);
}

SignalOutcome signalProgram(pid_t pid, const std::string& path, int signal) {
    // kill takes zero and negative numbers as process groups, so they must not get through.
    if (pid <= 0) return SignalOutcome::NotThatProgram;
    // A kernel without pidfds leaves only the check just before the signal.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0 && errno == ESRCH) return SignalOutcome::NotThatProgram;
    auto viaPidfd = [pidfd](int number) {
        return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0));
    };
    std::string current;
    bool same = processExecutablePath(pid, current) && current == path;
    // The pinned process still existing after the read means the ID was not
    // reused before it: the executable read was its own.
    if (same && pidfd >= 0 && viaPidfd(0) != 0 && errno == ESRCH) same = false;
    SignalOutcome outcome = SignalOutcome::NotThatProgram;
    if (same) {
        SignalSender sender = currentSender();
        int result = sender ? sender(pid, signal) : pidfd >= 0 ? viaPidfd(signal) : ::kill(pid, signal);
        // Every failure of a replaced sender counts as Failed, even one with ESRCH.
        if (result == 0) {
            outcome = SignalOutcome::Sent;
        } else {
            // ESRCH through the pidfd: the process ended after the check.
            outcome = !sender && errno == ESRCH ? SignalOutcome::NotThatProgram : SignalOutcome::Failed;
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return outcome;
}

void setSignalSender(SignalSender sender) {
    std::lock_guard<std::mutex> lock(g_senderMutex);
    g_sender = std::move(sender);
}

SpawnResult spawnProcess(const std::string& path, const std::vector<std::string>& arguments,
                         const SpawnOptions& options) {
    SpawnResult result;
    if (path.empty()) return result;
    std::vector<char*> argv = makeArgv(path, arguments);

    int outputPipe[2] = {-1, -1};
    int outputFd = -1;
    if (options.captureOutput) {
        // Close-on-exec keeps a program started by another thread at the same moment from
        // inheriting the write end and holding back end of file.
        if (::pipe2(outputPipe, O_CLOEXEC) != 0) return result;
        outputFd = outputPipe[1];
    } else if (options.discardOutput) {
        outputFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }

    if (options.identity) {
        result = spawnWithIdentity(path, argv.data(), options, outputFd);
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        // Only standard input, output and error go on to the program.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        if (options.newSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (rc == 0) {
            result.started = true;
            result.pid = pid;
        }
    }

    // Must come before readAll: while this process holds the write end, the read would not end.
    if (outputFd >= 0) ::close(outputFd);
    if (options.captureOutput) {
        // The output is drained before the wait. A child that fills the pipe blocks until someone
        // reads, so waiting first could hang both sides.
        if (result.started) readAll(outputPipe[0], *options.captureOutput);
        ::close(outputPipe[0]);
    }
    if (!result.started) return result;
    if (options.wait || options.captureOutput) {
        result.terminationStatus = waitForChild(result.pid);
    } else if (!options.waitLater) {
        reapInBackground(result.pid);
    }
    return result;
}

// waitpid would take 0 or a negative number to mean any child or a whole group, so these give -1
// instead.
int waitForProcess(pid_t pid) { return pid > 0 ? waitForChild(pid) : -1; }

// Exit code 3 gives 3 and an end by SIGKILL gives 9; an exit code of 9 gives the same value, so
// the two cannot be told apart.
int terminationStatus(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus);
    return waitStatus;
}

} // namespace k3platform
