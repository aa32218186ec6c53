// Replaces the global operator new and delete of the binary whose one source
// file includes this: every form goes through malloc and free, so no block
// leaves by another family than it came by (a sanitizer's own forms would
// pair with free). The throwing forms first call beforeAllocation(), which
// that file defines and which may throw std::bad_alloc; the forms that answer
// null do not call it.
#pragma once

#include <cstdlib>
#include <new>

void beforeAllocation();

inline void* allocateOrThrow(std::size_t size) {
    beforeAllocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
