// The older OS-utility namespace: folders and files, well-known paths, starting
// processes, the process tables, disk images, UUIDs. No state and no log
// lines; every outcome is the result. BrennUtils offers the newer forms.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace oamOSUtilities {

// One process record of the kernel's table.
struct kinfo_proc {
    pid_t pid;
    pid_t parentPid;
    uid_t uid;        // effective user ID
    char command[16]; // short command name, NUL-terminated
};

// Files and folders.
bool utilCopyApp(std::string& source, std::string destination, bool keepExisting);
bool utilCopySrcFolderToDestFolder(std::string& source, std::string destination);
bool utilDeleteFolder(const std::string& path, bool unused = false);
bool utilDeleteFolderContents(std::string& path, bool unused = false);
bool utilDeleteFile(const std::string& path, unsigned int& error, bool unused = false);
bool utilCreateDirectoryPath(std::string& path);
bool utilCreateAndGetTempFolderPath(std::string& out);
bool isFilePresent(const char* path);
bool utilIsCreatableWritablePath(const char* path, std::string& existing);

// Well-known paths.
bool utilGetTempPath(std::string& out);
bool utilGetOamACFPath(std::string& out);
bool utilGetTsrcACFPath(std::string& out);
bool util_getUserFolderPath(std::string& out);
bool utilGetUserFolderPath(std::string& out);
bool utilGetUserFolderPathNew(std::string& out);
bool utilGetSelfPath(std::string& out);
bool utilGetUserAppDataPath(std::string& out);

// Processes.
using ProcessWatcher = void* (*)(void*);
bool utilCreateProcess(const std::string& path, const std::vector<std::string>& args, bool activate);
bool utilCreateProcess(const std::string& path, const std::vector<std::string>& args, bool activate,
                       ProcessWatcher watcher);
bool utilCreateProcess(const std::string& path, const std::vector<std::string>& args, bool activate,
                       bool newInstance, ProcessWatcher watcher);
unsigned long utilGetParentProcessId(unsigned long pid);
std::string utilGetProcessCommandLine(unsigned long pid);
// -1 for a null pointer or *list already set; 0 with the malloc'ed array (the
// caller frees it) and its count; 1 on any other failure.
int utilGetAllProcessList(kinfo_proc** list, unsigned long* count);

// Disk images.
bool utilMountDmgAtPath(const std::string& image, std::string& mountPoint, std::string& mountedAt, bool browsable,
                        bool& attachFailed);
bool utilMountDmgAtPathNoBrowse(const std::string& image, std::string& mountPoint, std::string& mountedAt,
                                bool unused, bool& mountedNow);
bool utilUnmountDmgAtPath(const std::string& mountedPath);

// Other.
bool utilGetUUIDString(std::string& out);
bool utilGetUtf8StringFromUnicodeString(const char* text, std::string& out);
bool utilGetOSStringFromUTF8String(const char* text, std::string& out);
void* utilGetPool();
void utilReleasePool(void* pool);

} // namespace oamOSUtilities
