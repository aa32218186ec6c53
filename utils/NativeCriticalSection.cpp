/*
 * Implements the lock as one of two mutexes, chosen once in the constructor by whether a name was
 * given; enter, tryEnter and leave then all follow that choice.
 */
#include "utils/NativeCriticalSection.h"

namespace BrennUtils {

// The member `name` is declared before `unnamed` and so is initialised first; the emptiness test
// therefore sees the stored name.
NativeCriticalSection::NativeCriticalSection(std::string lockName)
    : name(std::move(lockName)), unnamed(name.empty()) {
    if (!unnamed) recursiveLock = std::make_unique<std::recursive_mutex>();
}

NativeCriticalSection::~NativeCriticalSection() = default;

void NativeCriticalSection::enter() {
    if (unnamed)
        mutex.lock();
    else
        recursiveLock->lock();
}

bool NativeCriticalSection::tryEnter() { return unnamed ? mutex.try_lock() : recursiveLock->try_lock(); }

void NativeCriticalSection::leave() {
    if (unnamed)
        mutex.unlock();
    else
        recursiveLock->unlock();
}

AutoAcquireCriticalSection::AutoAcquireCriticalSection(NativeCriticalSection& guarded)
    : lock(guarded) {
    lock.enter();
}

AutoAcquireCriticalSection::~AutoAcquireCriticalSection() { lock.leave(); }

} // namespace BrennUtils
