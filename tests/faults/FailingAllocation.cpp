/*
 * Counts allocations per thread and makes a chosen one fail, with one set of thread-local state
 * for operator new and another for malloc. beforeAllocation throws, and malloc answers null, when
 * the running count reaches the number that a guard object armed. The state belongs to the thread
 * and not to the guard, so guards and counting helpers of one kind must not be nested on a thread:
 * the inner one restarts the count and turns counting off when it ends.
 */
#include "faults/FailingAllocation.h"
#include "fuzz/ReplacedNew.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define K3_OWN_MALLOC 0
#else
#define K3_OWN_MALLOC 1
#endif

namespace {
thread_local bool t_counting = false;
thread_local unsigned t_count = 0;
thread_local unsigned t_failAt = 0;  // 0: none fails
thread_local bool t_failed = false;

// The same for malloc; constant-initialised, so they are there before the
// first malloc of the process.
thread_local bool t_mallocCounting = false;
thread_local size_t t_mallocMinimum = 0;
thread_local unsigned t_mallocCount = 0;
thread_local unsigned t_mallocFailAt = 0;
thread_local bool t_mallocFailed = false;
} // namespace

#if K3_OWN_MALLOC
extern "C" void* __libc_malloc(size_t size);

// Every malloc of the process comes here first; the C library's serves it.
extern "C" void* malloc(size_t size) {
    // The size test comes before the increment, so smaller requests are not counted: with a
    // minimum of 100 and n = 2, requests of 200, 50 and 300 bytes fail at the 300. The count is
    // raised before it is compared, so the first match is at 1 and a t_mallocFailAt of 0 fails
    // none.
    if (t_mallocCounting && size >= t_mallocMinimum && ++t_mallocCount == t_mallocFailAt) {
        t_mallocFailAt = 0;
        t_mallocFailed = true;
        return nullptr;
    }
    return __libc_malloc(size);
}
#endif

void beforeAllocation() {
    if (!t_counting) return;
    ++t_count;
    if (t_count == t_failAt) {
        t_failAt = 0;  // once: the clean-up may allocate again
        t_failed = true;
        throw std::bad_alloc();
    }
}

namespace k3test {

FailingAllocation::FailingAllocation(unsigned n) {
    t_count = 0;
    t_failAt = n;
    t_failed = false;
    t_counting = true;
}

FailingAllocation::~FailingAllocation() {
    t_counting = false;
    t_failAt = 0;
}

bool FailingAllocation::failed() const { return t_failed; }

FailingMalloc::FailingMalloc(size_t minimum, unsigned n) {
    t_mallocMinimum = minimum;
    t_mallocCount = 0;
    t_mallocFailAt = n;
    t_mallocFailed = false;
    t_mallocCounting = true;
}

FailingMalloc::~FailingMalloc() {
    t_mallocCounting = false;
    t_mallocFailAt = 0;
}

bool FailingMalloc::failed() const { return t_mallocFailed; }

bool FailingMalloc::supported() { return K3_OWN_MALLOC != 0; }

unsigned mallocsOf(size_t minimum, const std::function<void()>& work) {
    t_mallocMinimum = minimum;
    t_mallocCount = 0;
    t_mallocFailAt = 0;
    t_mallocCounting = true;
    work();
    t_mallocCounting = false;
    return t_mallocCount;
}

bool failingAllocation(unsigned n, const std::function<void()>& work) {
    // The caller has built work before counting starts, so an allocation for the std::function
    // itself does not shift n.
    FailingAllocation fail(n);
    try {
        work();
    } catch (const std::bad_alloc&) {
    }
    return fail.failed();
}

unsigned allocationsOf(const std::function<void()>& work) {
    t_count = 0;
    t_failAt = 0;
    t_counting = true;
    work();
    t_counting = false;
    return t_count;
}

} // namespace k3test
