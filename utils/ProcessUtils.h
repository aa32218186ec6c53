// Process helpers: start executables and applications, count, end and ask to
// quit running processes chosen by their executable's file name, path and
// owner, list processes and the processes holding files open, and open URLs.
// Stateless; every operation may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace BrennUtils {
namespace ProcessUtils {

struct ProcessInfo {
    int64_t processID = 0;
    std::string executableName;
    std::string displayName;
    std::string executablePath;
};

// A file's path -> the executable path of a process that holds it open.
using FilesInUseMap = std::multimap<std::string, std::string>;

// The logger arguments are optional IUtilsLogger objects (null: the log hook).
bool LaunchProcess(const std::string& path, const std::vector<std::string>& arguments, bool wait,
                   int64_t& exitStatus, bool useLaunchServices, void* logger = nullptr);
bool LaunchProcessDeElevated(const std::string& path, const std::vector<std::string>& arguments,
                             bool wait, int64_t& exitStatus, bool useLaunchServices,
                             void* logger = nullptr);
bool LaunchAppViaOpen(const std::string& appPath, const std::vector<std::string>& arguments,
                      void* logger = nullptr);
bool LaunchAppViaOpenDeElevated(const std::string& appPath, const std::vector<std::string>& arguments,
                                void* logger = nullptr);

// userName empty: processes of any user.
int GetProcessInstancesCount(const std::string& name, bool isRegularExpression,
                             const std::string& userName, void* logger = nullptr);
int GetProcessInstancesCountForGivenPath(const std::string& name, const std::string& pathPrefix,
                                         bool isRegularExpression, const std::string& userName);
int GetUserProcessInstancesCount(const std::string& name, bool isRegularExpression);

// Ends matching processes with signal 9; the number signalled, or -1.
int KillAllProcessInstancesEx(const std::string& name, std::string& failedName,
                              const std::string& pathPrefix, bool anyName, const std::string& userName);
void KillAllProcessInstances(const std::string& name, const std::string& pathPrefix, bool anyName,
                             const std::string& userName);
void KillAllUserProcessInstances(const std::string& name, const std::string& pathPrefix, bool anyName);
// Asks matching processes to quit with signal 15.
void QuitAllProcessInstances(const std::string& name, const std::string& pathPrefix, bool anyName,
                             const std::string& userName);

// Every address the module hands to the URL opener comes through here. It
// opens the URL with the default handler, with the tracking query when asked;
// false for an empty URL and, with a warning, for one whose scheme is not one
// the module opens (http, https, mailto, file, any case), so an address never
// begins with "-", which the opener would take for an option.
bool OpenURL(const std::string& url, bool addTrackingQuery);
// The URL as OpenURL opens it with tracking.
std::string AppendTrackingQuery(const std::string& url);

int GetProcessUserName(std::string& userName);
bool GetRunningProcesses(std::vector<ProcessInfo>& processes);
bool GetProcessRunningMemory(uint64_t& bytes);

bool GetPathsOfProcessesUsingFileAtPath(const std::string& path, std::vector<std::string>& processPaths);
bool GetPathOfProcessesUsingFilesAtPath(const std::string& path, FilesInUseMap& filesInUse,
                                        bool stopAtFirst);
bool GetListOfProcessesUsingFilesAtPath(const std::string& path, FilesInUseMap& filesInUse);

} // namespace ProcessUtils
} // namespace BrennUtils

// The executable path of a process; false (output untouched) when it cannot be read.
bool getProcessNameFromPID(int pid, std::string& path);
// True when the name ends in ".app" (case counts).
bool ifProcessNameOfTypeApp(const std::string& name);
