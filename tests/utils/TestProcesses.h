// Fixtures for the process and file tests: a temporary folder and fake programs
// (copies of /bin/sleep under chosen names) that the test starts itself. Only
// processes started here are ever signalled.
#pragma once

#include "platform/Process.h"
#include "RecordingLogger.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The permission bits of the file a path leads to; 0 when there is none.
inline mode_t modeOf(const std::string& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "k3test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data())) m_path = buffer.data();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// The descriptor numbers a process has open.
inline std::vector<int> openDescriptors(pid_t pid) {
    std::vector<int> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        out.push_back(std::stoi(entry.path().filename().string()));
    std::sort(out.begin(), out.end());
    return out;
}

inline bool processGone(pid_t pid) {
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

// Waits (real time, bounded) until the process has disappeared from /proc,
// i.e. it has ended and was reaped.
inline bool waitUntilGone(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        if (processGone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return processGone(pid);
}

// Waits until the child runs its own image (after exec the exe link names it).
inline bool waitUntilRunning(pid_t pid, const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::string exe;
        if (k3platform::processExecutablePath(pid, exe) && exe == path) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Fake long-running programs with chosen file names, ended in the destructor.
class FakePrograms {
public:
    ~FakePrograms() {
        for (pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            waitUntilGone(pid);
        }
    }
    // Copies /bin/sleep to path (creating its folders) and starts it.
    pid_t start(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing);
        ::chmod(path.c_str(), 0755);
        k3platform::SpawnResult r = k3platform::spawnProcess(path, {"60"});
        if (!r.started) return 0;
        m_pids.push_back(r.pid);
        waitUntilRunning(r.pid, path);
        return r.pid;
    }

private:
    std::vector<pid_t> m_pids;
};

// A tool (a small script) that records its arguments, one per line, in
// <folder>/<name>.args and then runs body.
inline std::string writeFakeTool(const TempFolder& folder, const std::string& name, const std::string& body) {
    const std::string path = folder / name;
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" << folder / (name + ".args")
                        << "'; done\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

inline std::string fakeToolArguments(const TempFolder& folder, const std::string& name) {
    std::ifstream in(folder / (name + ".args"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A tag that makes names unique to this test process (tests run in parallel).
inline std::string uniqueTag() { return "k3t" + std::to_string(::getpid()); }

} // namespace testsupport
