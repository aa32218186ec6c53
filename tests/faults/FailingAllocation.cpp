#include "faults/FailingAllocation.h"
#include "fuzz/ReplacedNew.h"

#include <new>

namespace {
thread_local bool t_counting = false;
thread_local unsigned t_count = 0;
thread_local unsigned t_failAt = 0;  // 0: none fails
thread_local bool t_failed = false;
} // namespace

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

unsigned allocationsOf(const std::function<void()>& work) {
    t_count = 0;
    t_failAt = 0;
    t_counting = true;
    work();
    t_counting = false;
    return t_count;
}

} // namespace k3test
