// Processes: the kernel's process table (read from /proc), signals, and starting
// programs. Programs are always started from a path and an argument vector,
// never through a shell, and inherit only standard input, output and error;
// children that nobody waits for are reaped in the background so they leave no
// zombie behind.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace k3platform {

// One row of the process table.
struct ProcessEntry {
    pid_t pid = 0;
    uid_t uid = 0;        // effective user ID
    std::string command;  // the kernel's short command name (at most kMaxCommandLength)
};

// The longest command name the kernel keeps.
constexpr size_t kMaxCommandLength = 15;

// Every process of the system, in ascending ID order. A process that ends while
// the table is read is left out. False when /proc cannot be read.
bool listProcesses(std::vector<ProcessEntry>& out);

// Limits what listProcesses reports. The table is machine-wide; tests that run
// in parallel limit it to their own processes, so that they neither count nor
// end each other's. Empty: every process.
using ProcessTableFilter = std::function<bool(pid_t pid)>;
void setProcessTableFilter(ProcessTableFilter filter);

// The path of the process's executable: the target of /proc/PID/exe (a
// " (deleted)" mark removed), else its argv[0]. False when neither can be read.
bool processExecutablePath(pid_t pid, std::string& path);

// The parent's process ID; false when the process is unknown.
bool processParentId(pid_t pid, pid_t& parent);

// The raw argument area (NUL-separated arguments); false when unreadable.
bool processArgumentArea(pid_t pid, std::string& bytes);

// The IDs of the processes that have the file at path open (any descriptor).
std::vector<pid_t> processesWithFileOpen(const std::string& path);

// Anonymous resident memory of the calling process in bytes (0 when unknown).
unsigned long long currentProcessAnonymousMemory();

// Sends a signal with kill(2); answers 0 or -1 with errno as kill does. Tests
// may replace the sender to see which signals were sent or to make one fail.
int sendSignal(pid_t pid, int signal);
using SignalSender = std::function<int(pid_t pid, int signal)>;
void setSignalSender(SignalSender sender);  // empty: kill(2) again

// Sends a signal to pid only while it still runs the executable at path (as
// processExecutablePath reads it), so that a process ID that a scan found and
// that was reused since is never hit. The process is pinned with a pidfd, its
// executable read again, and the signal sent through the pidfd. A replaced
// sender (setSignalSender) sends in its place once the check has passed.
enum class SignalOutcome { Sent, NotThatProgram, Failed };
SignalOutcome signalProgram(pid_t pid, const std::string& path, int signal);

// The identity a child takes on before it executes.
struct ChildIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string userName;  // for the supplementary groups
};

struct SpawnOptions {
    bool wait = false;                      // wait for the child to end
    bool waitLater = false;                 // neither wait nor reap: the caller calls waitForProcess
    bool newSession = false;                // detached from our session (launched applications)
    bool discardOutput = false;             // standard output to /dev/null
    std::string* captureOutput = nullptr;   // whole standard output (implies wait)
    std::optional<ChildIdentity> identity;  // switched fully in the child before exec
};

struct SpawnResult {
    bool started = false;
    pid_t pid = 0;
    // When waited for: the exit code, or the number of the signal that ended it.
    int terminationStatus = 0;
};

// Starts the program at path with arguments (argv[0] is path). A child that is
// not waited for is reaped by a background thread. With an identity, a failure
// to switch it in the child means the program is not run and started is false.
SpawnResult spawnProcess(const std::string& path, const std::vector<std::string>& arguments,
                         const SpawnOptions& options = {});

// Waits for a child started with waitLater; its termination status as above,
// or -1 when it is not a child of this process.
int waitForProcess(pid_t pid);

// The termination status that a waitpid status stands for, as in SpawnResult.
int terminationStatus(int waitStatus);

// Reaps a child that nobody waits for once it ends, then calls onEnd (when
// set) with its termination status, on the reaping thread. One thread watches
// all of them; it starts with the first.
void reapInBackground(pid_t pid, std::function<void(int status)> onEnd = {});
// Ends and joins that thread (the module's finalize does, so that no thread
// of it outlives finalize). The children it still watched are reaped when
// reaping starts again.
void stopReaping();

} // namespace k3platform
