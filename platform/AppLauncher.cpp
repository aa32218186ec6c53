/*
 * Launches applications and keeps track of the processes they become. AppLauncher and
 * ProcessManager share one LauncherState behind one mutex: openApplication registers each process
 * it spawns, and a background reaper removes the entry when that process ends. The same state
 * holds the switches that force failures and the recorded requests. The mutex is not recursive, so
 * a function that calls another locking function does so before taking the lock or after releasing
 * it.
 */
#include "platform/AppLauncher.h"

#include "platform/PropertyList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace k3platform {
namespace {

struct LauncherState {
    std::mutex mutex;
    AppLauncher::Mode mode = AppLauncher::Mode::Spawn;
    // Used only in Mode::Fail, as the status of every launch.
    int failureCode = AppLauncher::kUnknownError;
    bool eventFails = false;
    // 0 means that no failure is forced and the path itself is checked.
    int fileReferenceFailure = 0;
    int nextReturnId = 1;
    // Kept only while a test asks: a long-running host launches again and again.
    bool recordRequests = false;
    std::vector<LaunchRequest> requests;
    // Holds what registerApplication was given, by process id. The reaper's erase matters because
    // the system may later hand the same id to an unrelated process.
    std::map<pid_t, ApplicationInfo> applications;
    bool frontFails = false;
    std::vector<pid_t> frontRequests;
};

LauncherState& state() {
    // Never destroyed: a reaper thread may forget an application during exit.
    static LauncherState* s = new LauncherState;
    return *s;
}

bool isFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows links, so a link whose target is gone counts as missing.
bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Trailing slashes are dropped first: "/a/Foo.app/" gives "Foo.app". The path "/" keeps its slash
// through the loop and gives an empty name.
std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

bool AppLauncher::makeActivationEvent(ActivationEvent& out) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A forced failure leaves out untouched and uses up no return id.
    if (s.eventFails) return false;
    out.eventClass = "misc";
    out.eventId = "actv";
    out.target = ::getpid();
    out.returnId = s.nextReturnId++;
    return true;
}

// The forced failure is looked at first, so it applies even to a path that exists. error is
// written only when the result is false.
bool AppLauncher::resolveFileReference(const std::string& path, int& error) {
    auto& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.fileReferenceFailure != 0) {
            error = s.fileReferenceFailure;
            return false;
        }
    }
    if (!exists(path)) {
        error = kFileNotFound;
        return false;
    }
    return true;
}

// The property list names the executable; when it can't be parsed or has no such entry, the
// folder's own name less ".app" is used. So "/Apps/Foo.app" without an entry gives
// "/Apps/Foo.app/Contents/MacOS/Foo". The result is not checked for existence.
std::string AppLauncher::executableForApplication(const std::string& path) {
    if (!isFolder(path)) return path;
    std::string name;
    PropertyList info;
    if (info.parseFile(path + "/Contents/Info.plist"))
        name = info.root().entry("CFBundleExecutable").text();
    if (name.empty()) {
        name = lastComponent(path);
        // Only a name longer than the suffix is cut, so a folder called just ".app" doesn't end up
        // with an empty executable name.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0)
            name.resize(name.size() - 4);
    }
    return path + "/Contents/MacOS/" + name;
}

int AppLauncher::openApplication(const std::string& path, const std::vector<std::string>& arguments,
                                 unsigned flags, const ActivationEvent* event,
                                 const std::optional<ChildIdentity>& asUser, const std::string& via) {
    auto& s = state();
    LaunchRequest request;
    request.via = via;
    request.path = path;
    request.arguments = arguments;
    // Flags, event and via are only recorded; the spawn below depends on the path, the arguments
    // and asUser.
    request.flags = flags;
    if (event) request.event = *event;
    if (asUser) request.asUser = asUser->uid;

    // The mode is copied so that the lock is free during the launch. registerApplication takes the
    // same mutex, and holding it here would deadlock.
    Mode mode;
    int failureCode;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        mode = s.mode;
        failureCode = s.failureCode;
    }
    // The order decides which error wins: Fail answers before the path is looked at, and a missing
    // path is reported in RecordOnly as well as in Spawn. RecordOnly with an existing path passes
    // through all branches and keeps status 0 and pid 0.
    if (mode == Mode::Fail) {
        request.status = failureCode;
    } else if (!exists(path)) {
        request.status = kFileNotFound;
    } else if (mode == Mode::Spawn) {
        const std::string executable = executableForApplication(path);
        SpawnOptions options;
        options.newSession = true;
        options.identity = asUser;
        // Reaped here, so that the process manager forgets it once it has ended.
        options.waitLater = true;
        SpawnResult started = spawnProcess(executable, arguments, options);
        if (started.started) {
            request.pid = started.pid;
            ApplicationInfo info;
            info.executablePath = executable;
            if (isFolder(path)) {
                PropertyList plist;
                if (plist.parseFile(path + "/Contents/Info.plist"))
                    info.bundleName = plist.root().entry("CFBundleName").text();
            }
            // Registered before the reaper is started. The other way round, a process that ends at
            // once could be erased first and then entered for good.
            ProcessManager::registerApplication(started.pid, info);
            const pid_t pid = started.pid;
            // The pid is captured by value because the callback can run long after this call has
            // returned.
            reapInBackground(pid, [pid](int) {
                auto& s = state();
                std::lock_guard<std::mutex> lock(s.mutex);
                s.applications.erase(pid);
            });
        } else {
            request.status = kUnknownError;
        }
    }
    // Read before the request is moved into the list.
    const int status = request.status;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.recordRequests) s.requests.push_back(std::move(request));
    return status;
}

// A code without a name comes back as its number, so -50 gives "-50".
std::string AppLauncher::errorName(int code) {
    switch (code) {
    case 0: return "noErr";
    case kFileNotFound: return "fnfErr";
    case kUnknownError: return "kLSUnknownErr";
    default: return std::to_string(code);
    }
}

std::string AppLauncher::errorDescription(int code) {
    switch (code) {
    case 0: return "No error";
    case kFileNotFound: return "File not found";
    case kUnknownError: return "An unknown error has occurred";
    default: return "Error " + std::to_string(code);
    }
}

void AppLauncher::setMode(Mode mode, int failureCode) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mode = mode;
    s.failureCode = failureCode;
}

void AppLauncher::setEventCreationFails(bool fails) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.eventFails = fails;
}

void AppLauncher::setFileReferenceFailure(int code) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.fileReferenceFailure = code;
}

void AppLauncher::setRecordsRequests(bool on) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.recordRequests = on;
}

std::vector<LaunchRequest> AppLauncher::requests() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.requests;
}

// Clears the launcher's share of the state only. Registered applications and front requests stay
// until ProcessManager::reset(), and return ids go on counting, so an id is not handed out again
// after a reset.
void AppLauncher::reset() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mode = Mode::Spawn;
    s.failureCode = kUnknownError;
    s.eventFails = false;
    s.fileReferenceFailure = 0;
    s.requests.clear();
}

// The process must exist before the registry counts, so an entry whose process has already gone
// doesn't make it known. A direct child of this process is known even if it was never registered.
bool ProcessManager::isKnown(pid_t pid) {
    pid_t parent = 0;
    if (pid <= 0 || !processParentId(pid, parent)) return false;  // no such process
    {
        auto& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.applications.count(pid)) return true;
    }
    return parent == ::getpid();
}

bool ProcessManager::bringToFront(pid_t pid) {
    // Asked before the lock is taken, since isKnown locks the same mutex.
    bool known = isKnown(pid);
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Recorded whatever the answer, so frontRequests() also lists unknown processes and forced
    // failures.
    s.frontRequests.push_back(pid);
    return known && !s.frontFails;
}

// Registered details come first. Otherwise only the executable path can be found and bundleName
// stays empty; this also covers an entry erased between isKnown and the lookup. out is written
// only on success.
bool ProcessManager::applicationInfo(pid_t pid, ApplicationInfo& out) {
    if (!isKnown(pid)) return false;
    {
        auto& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto found = s.applications.find(pid);
        if (found != s.applications.end()) {
            out = found->second;
            return true;
        }
    }
    ApplicationInfo info;
    if (!processExecutablePath(pid, info.executablePath)) return false;
    out = info;
    return true;
}

void ProcessManager::registerApplication(pid_t pid, const ApplicationInfo& info) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.applications[pid] = info;
}

void ProcessManager::setBringToFrontFails(bool fails) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.frontFails = fails;
}

std::vector<pid_t> ProcessManager::frontRequests() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.frontRequests;
}

// Applications that still run are forgotten too; afterwards they are known only if they are
// children of this process.
void ProcessManager::reset() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.frontFails = false;
    s.frontRequests.clear();
    s.applications.clear();
}

} // namespace k3platform
