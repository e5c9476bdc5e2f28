// _beginthread over pthreads, and the seam that makes it fail.
#include "kernel/Runtime.h"
#include "kernel/testing/ThreadStartFailure.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <memory>
#include <pthread.h>

namespace platform {

namespace {

// A count rather than a flag, so overlapping ScopedThreadStartFailure objects keep starts failing
// until the last one is gone.
std::atomic<int> g_failingStarts{0};
std::atomic<std::uintptr_t> g_threadCount{0};

struct ThreadStart {
    void (*function)(void*);
    void* argument;
};

// Takes over the heap-allocated start and frees it once the thread's function has returned.
void* runThread(void* raw) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
    start->function(start->argument);
    return nullptr;
}

} // namespace

ScopedThreadStartFailure::ScopedThreadStartFailure() {
    ++g_failingStarts;
}

ScopedThreadStartFailure::~ScopedThreadStartFailure() {
    --g_failingStarts;
}

} // namespace platform

std::uintptr_t _beginthread(void(__cdecl* start_address)(void*), unsigned stack_size, void* arglist) {
    const auto failed = static_cast<std::uintptr_t>(-1);
    if (!start_address) {
        errno = EINVAL;
        return failed;
    }
    // Checked before anything is allocated, so a forced failure has nothing to undo.
    if (platform::g_failingStarts.load() > 0) {
        errno = EAGAIN;
        return failed;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The pthread_t is not handed to the caller, so nobody could join the thread; detached, it
    // releases its resources when it ends.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Sizes below the system's minimum are raised to it, because pthreads would reject them. Zero
    // keeps the default size.
    if (stack_size > 0)
        pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN));
    // The new thread takes ownership of its start; it comes back here if there is none.
    auto* start =
        std::make_unique<platform::ThreadStart>(platform::ThreadStart{start_address, arglist}).release();
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, platform::runThread, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::unique_ptr<platform::ThreadStart> unused(start);
        errno = error;
        return failed;
    }
    // The result is a running number, 1 for the first thread started, and not a handle to the
    // thread.
    return ++platform::g_threadCount;
}
