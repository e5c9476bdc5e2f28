// Timers of the calling thread, kept in its queue.
#include "window/Timers.h"

#include "kernel/LastError.h"
#include "window/src/ThreadQueue.h"
#include "window/src/WindowTable.h"

#include <algorithm>

using platform::win::ThreadQueue;

// A null window makes a thread timer: an id already in use by a thread timer is re-armed, any
// other is swapped for the next thread timer id, so callers must keep the returned value.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hWnd && !platform::win::ownWindow(hWnd))
        return platform::failWith<UINT_PTR>(ERROR_ACCESS_DENIED, 0);
    const auto& queue = ThreadQueue::current();
    if (!hWnd) {
        // A thread timer: a fresh identifier unless an existing one is re-armed.
        bool exists = std::any_of(queue->timers.begin(), queue->timers.end(),
                                  [&](const auto& t) { return !t.hwnd && t.id == id; });
        if (!exists)
            id = queue->nextThreadTimerId++;
    }
    platform::Millis period = std::max<UINT>(elapse, USER_TIMER_MINIMUM);
    platform::Millis now = platform::currentClock()->now();
    platform::win::Timer timer{hWnd, id, period, now, now + period, proc};
    // Window and id together identify a timer. A match is overwritten in place, which restarts its
    // wait at now + period instead of adding a second entry.
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const auto& t) { return t.hwnd == hWnd && t.id == id; });
    if (it != queue->timers.end())
        *it = timer;
    else
        queue->timers.push_back(timer);
    queue->bump();
    // Zero signals failure to the caller, so a window timer stored under id 0 reports 1.
    return id ? id : 1;
}

// The pair must match exactly: a thread timer is removed by passing a null window.
BOOL KillTimer(HWND hWnd, UINT_PTR id) {
    const auto& queue = ThreadQueue::current();
    auto removed = std::erase_if(queue->timers, [&](const auto& t) { return t.hwnd == hWnd && t.id == id; });
    if (!removed)
        return platform::failWith(ERROR_INVALID_PARAMETER);
    return TRUE;
}
