// A recursive POSIX mutex. A failing mutex call ends the process with the
// status of that call (-21 init, -22 lock, -23 unlock, -24 destroy).
#pragma once

#include <pthread.h>

class PlatformLock {
public:
    bool init();
    void acquireLock();
    void freeLock();
    void deleteLock();

private:
    pthread_mutex_t mutex;
    pthread_mutexattr_t attributes;
};
