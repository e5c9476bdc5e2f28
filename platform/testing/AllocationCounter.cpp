// The replaced global operator new and delete behind AllocationCounter.h.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// One flag and one count per thread: other threads' allocations do not disturb a measurement, and
// no locking is needed.
thread_local bool t_counting = false;
thread_local long t_allocations = 0;

void* counted(std::size_t size) {
    if (t_counting)
        ++t_allocations;
    // malloc(0) may return null, which would pass for a failure here, so a request for zero bytes
    // asks for one.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace platform::testing {

void startCountingAllocations() {
    t_allocations = 0;
    t_counting = true;
}

long stopCountingAllocations() {
    t_counting = false;
    return t_allocations;
}

} // namespace platform::testing

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
// Memory from counted() comes from malloc, so every form of delete has to give it back with free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
