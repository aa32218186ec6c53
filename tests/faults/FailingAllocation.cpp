#include "faults/FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
thread_local unsigned t_count = 0;
thread_local unsigned t_failAt = 0;  // 0: none fails
thread_local bool t_failed = false;

void* allocate(std::size_t size) {
    if (t_counting) {
        ++t_count;
        if (t_count == t_failAt) {
            t_failAt = 0;  // once: the clean-up may allocate again
            t_failed = true;
            throw std::bad_alloc();
        }
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The forms that answer null instead of throwing come and go through the same
// malloc and free (they are not counted): mixed with the sanitizers' own, a
// block would leave through another family than it came by.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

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
