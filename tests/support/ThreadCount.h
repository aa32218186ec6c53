// The threads of this process, as the kernel lists them (/proc/self/task). A
// thread that has just been joined may still be listed for a moment: compare
// counts by waiting for them, not at once.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace k3test {

// The calling thread's kernel ID.
inline pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Whether the kernel no longer lists that thread of this process.
inline bool threadGone(pid_t tid) { return ::access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) != 0; }

inline int threadCount() {
    // A sanitizer starts a thread of its own with the process's first thread:
    // one started (and gone) here first keeps that out of every difference.
    static const bool warmedUp = [] {
        std::atomic<pid_t> tid{0};
        std::thread([&tid] { tid = threadId(); }).join();
        while (!threadGone(tid.load())) std::this_thread::yield();
        return true;
    }();
    (void)warmedUp;
    int n = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.') ++n;
        ::closedir(tasks);
    }
    return n;
}

} // namespace k3test
