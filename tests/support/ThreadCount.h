// The threads of this process, as the kernel lists them (/proc/self/task).
#pragma once

#include <dirent.h>

namespace k3test {

inline int threadCount() {
    int n = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.') ++n;
        ::closedir(tasks);
    }
    return n;
}

} // namespace k3test
