// The application launcher (the stand-in for Launch Services and its initial
// activation event) and the process manager (the registry of launched
// applications that can be brought to the front, each until it ends). A test
// that turns recording on can read every request; by default a launch really
// starts the application, detached into its own session, and its child is reaped.
#pragma once

#include "platform/Process.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace k3platform {

struct ActivationEvent {
    std::string eventClass;  // "misc"
    std::string eventId;     // "actv"
    pid_t target = 0;        // the process the event is addressed to
    int returnId = 0;
};

struct LaunchRequest {
    std::string via;  // "LaunchServices" or "open"
    std::string path;
    std::vector<std::string> arguments;
    unsigned flags = 0;
    std::optional<ActivationEvent> event;
    std::optional<uid_t> asUser;
    int status = 0;   // what the launcher answered
    pid_t pid = 0;    // the started process (0 when none)
};

struct ApplicationInfo {
    std::string executablePath;  // "CFBundleExecutable"
    std::string bundleName;      // "CFBundleName" (may be empty)
};

class AppLauncher {
public:
    enum class Mode { Spawn, RecordOnly, Fail };
    static constexpr int kUnknownError = -10810;
    static constexpr int kFileNotFound = -43;

    // Builds the activation event ('misc'/'actv') addressed to this process.
    static bool makeActivationEvent(ActivationEvent& out);
    // Resolves a path to a file reference; error receives the code on failure.
    static bool resolveFileReference(const std::string& path, int& error);
    // Opens the application (a bundle folder or an executable) with arguments;
    // 0 on success, else an error code. With asUser the application runs as
    // that user, switched fully in the child before it executes.
    static int openApplication(const std::string& path, const std::vector<std::string>& arguments,
                               unsigned flags, const ActivationEvent* event,
                               const std::optional<ChildIdentity>& asUser = std::nullopt,
                               const std::string& via = "LaunchServices");
    static std::string errorName(int code);
    static std::string errorDescription(int code);

    // The executable inside a bundle folder (Contents/MacOS/<CFBundleExecutable>),
    // or the path itself when it is not a folder.
    static std::string executableForApplication(const std::string& path);

    // Test controls and records.
    static void setMode(Mode mode, int failureCode = kUnknownError);
    static void setEventCreationFails(bool fails);
    static void setFileReferenceFailure(int code);  // 0: resolve normally
    // Off by default; reset() keeps the choice.
    static void setRecordsRequests(bool on);
    static std::vector<LaunchRequest> requests();
    static void reset();
};

class ProcessManager {
public:
    // Whether the process manager knows the process: an application that the
    // launcher started, or a running child of this process.
    static bool isKnown(pid_t pid);
    // Brings the process to the front (recorded); false when unknown or when a
    // test made the request fail.
    static bool bringToFront(pid_t pid);
    static bool applicationInfo(pid_t pid, ApplicationInfo& out);
    static void registerApplication(pid_t pid, const ApplicationInfo& info);

    static void setBringToFrontFails(bool fails);
    static std::vector<pid_t> frontRequests();
    static void reset();
};

} // namespace k3platform
