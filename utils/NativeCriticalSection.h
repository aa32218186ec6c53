// Process-local locks. A named lock is recursive (its holder may enter it again,
// once per leave); an unnamed one is a plain mutex that must not be re-entered.
// The name is a label only: two locks with the same name are independent.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace BrennUtils {

class NativeCriticalSection {
public:
    explicit NativeCriticalSection(std::string name = std::string());
    ~NativeCriticalSection();
    NativeCriticalSection(const NativeCriticalSection&) = delete;
    NativeCriticalSection& operator=(const NativeCriticalSection&) = delete;

    void enter();
    // Enters when no other thread holds the lock; false otherwise.
    bool tryEnter();
    void leave();
    const std::string& getName() const { return name; }

private:
    std::string name;
    std::unique_ptr<std::recursive_mutex> recursiveLock;
    bool unnamed;
    std::mutex mutex;
};

// Holds a lock for the scope it lives in.
class AutoAcquireCriticalSection {
public:
    explicit AutoAcquireCriticalSection(NativeCriticalSection& lock);
    ~AutoAcquireCriticalSection();
    AutoAcquireCriticalSection(const AutoAcquireCriticalSection&) = delete;
    AutoAcquireCriticalSection& operator=(const AutoAcquireCriticalSection&) = delete;

private:
    NativeCriticalSection& lock;
};

} // namespace BrennUtils
