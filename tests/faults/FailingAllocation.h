// Allocation failure on request, for tests of clean-up paths: this test
// binary replaces operator new, and while a FailingAllocation lives the n-th
// allocation on its thread throws std::bad_alloc (once). Other threads and
// other times allocate as usual.
//
//     for (unsigned n = 1; n <= k3test::allocationsOf([] { work(); }); ++n) {
//         k3test::FailingAllocation fail(n);
//         EXPECT_THROW(work(), std::bad_alloc);   // or it copes and goes on
//     }
// or, where an exception may come or not, k3test::failingAllocation(n, work).
#pragma once

#include <cstddef>
#include <functional>

namespace k3test {

class FailingAllocation {
public:
    explicit FailingAllocation(unsigned n);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    bool failed() const;  // the n-th allocation came and threw
};

// How many allocations work() makes on this thread.
unsigned allocationsOf(const std::function<void()>& work);

// Runs work() with its n-th allocation on this thread failing; the
// std::bad_alloc it lets out, if any, ends here (the part of the work that
// failed may be the test's or the host's own). Whether the n-th came.
bool failingAllocation(unsigned n, const std::function<void()>& work);

// The same for malloc itself, for code that calls it directly: while a
// FailingMalloc lives, the n-th malloc on its thread of at least minimum
// bytes answers null (once); operator new then throws std::bad_alloc. Only
// where this binary's malloc is the C library's: a sanitizer's allocator owns
// malloc (supported() says which).
class FailingMalloc {
public:
    FailingMalloc(size_t minimum, unsigned n);
    ~FailingMalloc();
    FailingMalloc(const FailingMalloc&) = delete;
    FailingMalloc& operator=(const FailingMalloc&) = delete;
    bool failed() const;
    static bool supported();
};

// How many mallocs of at least minimum bytes work() makes on this thread.
unsigned mallocsOf(size_t minimum, const std::function<void()>& work);

} // namespace k3test
