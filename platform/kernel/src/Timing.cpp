// Sleep and GetTickCount on the replaceable clock.
#include "kernel/Timing.h"

#include "kernel/Clock.h"

#include <thread>

void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    platform::ClockWaiter waiter;
    std::optional<platform::Millis> deadline;
    if (dwMilliseconds != INFINITE)
        deadline = platform::currentClock()->now() + dwMilliseconds;
    std::unique_lock lock(waiter.mutex());
    // The condition never holds, so only the deadline ends the wait; INFINITE sets none.
    waiter.waitUntil(lock, deadline, [] { return false; });
}

DWORD GetTickCount() {
    // The cast keeps the low 32 bits, so a reading of 4294967296 ms gives 0.
    return static_cast<DWORD>(platform::currentClock()->now());
}
