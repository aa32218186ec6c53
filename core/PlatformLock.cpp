/*
 * Passes each lock operation on to pthread calls; init has to come first and deleteLock last.
 */
#include "core/PlatformLock.h"

#include <cstdlib>

bool PlatformLock::init() {
    // The attributes must be typed before the mutex is created from them; recursive means that the
    // holding thread may lock again and must unlock as often.
    if (pthread_mutexattr_init(&attributes) != 0 ||
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) != 0 ||
        pthread_mutex_init(&mutex, &attributes) != 0) {
        std::exit(-21);
    }
    return true;
}

void PlatformLock::acquireLock() {
    if (pthread_mutex_lock(&mutex) != 0) {
        std::exit(-22);
    }
}

void PlatformLock::freeLock() {
    if (pthread_mutex_unlock(&mutex) != 0) {
        std::exit(-23);
    }
}

void PlatformLock::deleteLock() {
    if (pthread_mutex_destroy(&mutex) != 0) {
        std::exit(-24);
    }
    pthread_mutexattr_destroy(&attributes);
}
