// Posting, retrieving, waiting for and dispatching messages.
#include "window/Messages.h"

#include "kernel/LastError.h"
#include "window/Display.h"
#include "window/Input.h"
#include "window/Window.h"
#include "window/src/DialogKeys.h"
#include "window/src/InputRouting.h"
#include "window/src/Procedures.h"
#include "window/src/UpdateRegions.h"
#include "window/src/WindowTable.h"

#include <atomic>

using platform::win::ThreadQueue;

namespace {

// The clock read once per look at the queue, when the look first needs it.
class LookTime {
public:
    platform::Millis now() {
        if (!m_now)
            m_now = platform::currentClock()->now();
        return *m_now;
    }

private:
    std::optional<platform::Millis> m_now;
};

void stamp(MSG& msg, ThreadQueue& queue, LookTime& time) {
    msg.time = static_cast<DWORD>(time.now());
    msg.pt = {0, 0};
    queue.lastMessageTime = msg.time;
}

bool windowFilter(HWND filter, HWND hwnd) {
    return !filter || filter == hwnd;
}

// Timers coming due this close together are taken on one wake-up, as the platform's timers
// fire on its clock's ticks: one comes a little late rather than the thread waking twice.
constexpr platform::Millis kTimerCoalescing = 10;

// When the thread should wake for the timers a retrieval with this filter may take: the
// earliest due time, or a little later when that brings the next timers in too.
std::optional<platform::Millis> nextTimerDue(ThreadQueue& queue, HWND filter, UINT first, UINT last) {
    if (!platform::win::passesFilter(WM_TIMER, first, last))
        return std::nullopt;
    std::optional<platform::Millis> due;
    for (const auto& t : queue.timers)
        if (windowFilter(filter, t.hwnd) && (!due || t.nextDue < *due))
            due = t.nextDue;
    if (!due)
        return due;
    platform::Millis wake = *due;
    for (const auto& t : queue.timers)
        if (windowFilter(filter, t.hwnd) && t.nextDue > wake && t.nextDue <= *due + kTimerCoalescing)
            wake = t.nextDue;
    return wake;
}

} // namespace

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m{hWnd, msg, wParam, lParam, 0, {0, 0}};
    if (!hWnd) {
        ThreadQueue::current()->post(m);
        return TRUE;
    }
    // The thread's own windows need no lock and no reference.
    if (auto* own = platform::win::localWindow(hWnd)) {
        own->queue->post(m);
        return TRUE;
    }
    auto window = platform::win::findWindow(hWnd);
    if (!window)
        return platform::failWith(ERROR_INVALID_WINDOW_HANDLE);
    window->queue->post(m);
    return TRUE;
}

void PostQuitMessage(int code) {
    ThreadQueue::current()->postQuit(code);
}

BOOL PeekMessage(LPMSG out, HWND hWnd, UINT first, UINT last, UINT flags) {
    using namespace platform::win;
    if (!out)
        return FALSE;
    if (hWnd && !ownWindow(hWnd))
        return FALSE;
    const auto& queue = ThreadQueue::current();
    bool remove = (flags & PM_REMOVE) != 0;
    const bool wholeQueue = !hWnd && first == 0 && last == 0;
    const std::uint64_t arrivals = queue->generation();
    queue->emptySince.reset();
    queue->runSentCalls();
    LookTime time;

    if (auto posted = queue->takePosted(hWnd, first, last, remove)) {
        *out = *posted;
        stamp(*out, *queue, time);
        return TRUE;
    }
    while (auto event = queue->takeInput(false)) {
        MSG m{};
        if (!inputToMessage(*event, m)) {
            queue->takeInput(true); // aimed at a window that is gone or disabled
            continue;
        }
        if (!passesFilter(m.message, first, last) || !windowFilter(hWnd, m.hwnd))
            break;
        if (remove)
            queue->takeInput(true);
        *out = m;
        stamp(*out, *queue, time);
        return TRUE;
    }
    int code = 0;
    if (passesFilter(WM_QUIT, first, last) && !hWnd && queue->takeQuit(remove, code)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(code), 0, 0, {0, 0}};
        stamp(*out, *queue, time);
        return TRUE;
    }
    if (passesFilter(WM_PAINT, first, last))
        if (HWND paint = findWindowToPaint(*queue, hWnd)) {
            *out = MSG{paint, WM_PAINT, 0, 0, 0, {0, 0}};
            stamp(*out, *queue, time);
            return TRUE;
        }
    if (passesFilter(WM_TIMER, first, last)) {
        platform::Millis now = time.now();
        Timer* due = nullptr;
        for (auto& t : queue->timers)
            if (t.nextDue <= now && windowFilter(hWnd, t.hwnd) && (!due || t.nextDue < due->nextDue))
                due = &t;
        if (due) {
            *out = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), 0, {0, 0}};
            if (remove) {
                // The next tick keeps the phase; ticks missed meanwhile are not made up.
                platform::Millis periods = (now - due->start) / due->period + 1;
                due->nextDue = due->start + periods * due->period;
            }
            stamp(*out, *queue, time);
            return TRUE;
        }
    }
    platform::presentPendingFrames();
    if (wholeQueue)
        queue->emptySince = arrivals;
    return FALSE;
}

BOOL GetMessage(LPMSG out, HWND hWnd, UINT first, UINT last) {
    using namespace platform::win;
    if (!out || (hWnd && !ownWindow(hWnd)))
        return -1;
    const auto& queue = ThreadQueue::current();
    for (;;) {
        std::uint64_t seen = queue->generation();
        if (PeekMessage(out, hWnd, first, last, PM_REMOVE))
            return out->message == WM_QUIT ? FALSE : TRUE;
        queue->waitForArrival(seen, nextTimerDue(*queue, hWnd, first, last));
    }
}

BOOL WaitMessage() {
    const auto& queue = ThreadQueue::current();
    // Right after a look that found the queue empty, with nothing posted, sent, typed or
    // invalidated since, the wait goes straight to sleep: a timer that has come due in
    // between ends it at once.
    if (queue->emptySince && *queue->emptySince == queue->generation() && !queue->paintMaybeNeeded) {
        platform::presentPendingFrames(); // what was drawn since that look
        queue->waitForArrival(*queue->emptySince, nextTimerDue(*queue, nullptr, 0, 0));
        return TRUE;
    }
    std::uint64_t seen = queue->generation();
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
        return TRUE;
    queue->waitForArrival(seen, nextTimerDue(*queue, nullptr, 0, 0));
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    using namespace platform::win;
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        // Only a callback of a timer that still exists is called.
        for (const auto& t : ThreadQueue::current()->timers)
            if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) {
                proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
                break;
            }
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    auto* window = ownWindow(msg->hwnd);
    if (!window)
        return 0;
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && dialogKeysFromDispatch(*msg))
        return 0;
    return callProc(*window, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    UINT ch = platform::characterOfKey(static_cast<UINT>(msg->wParam), ThreadQueue::current()->modifiers);
    if (!ch)
        return FALSE;
    ThreadQueue::current()->postFront(MSG{msg->hwnd, WM_CHAR, ch, msg->lParam, msg->time, msg->pt});
    return TRUE;
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    using namespace platform::win;
    if (auto* own = localWindow(hWnd))
        return callProc(*own, msg, wParam, lParam);
    auto window = findWindow(hWnd);
    if (!window)
        return platform::failWith<LRESULT>(ERROR_INVALID_WINDOW_HANDLE, 0);
    const auto& me = ThreadQueue::current();
    if (window->queue.get() == me.get())
        return callProc(*window, msg, wParam, lParam);

    // Another thread's window: that thread makes the call when it next looks at its
    // queue. Meanwhile calls sent to this thread are still served.
    struct Reply {
        std::atomic<bool> done{false};
        LRESULT result = 0;
    };
    auto reply = std::make_shared<Reply>();
    std::weak_ptr<ThreadQueue> caller = me;
    window->queue->sendCall([reply, caller, hWnd, msg, wParam, lParam] {
        if (auto* target = ownWindow(hWnd))
            reply->result = callProc(*target, msg, wParam, lParam);
        reply->done.store(true);
        if (auto back = caller.lock())
            back->bump();
    });
    for (;;) {
        std::uint64_t seen = me->generation();
        me->runSentCalls();
        if (reply->done.load())
            return reply->result;
        if (!windowExists(hWnd))
            return 0;
        me->waitForArrival(seen, std::nullopt);
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc)
        return DefWindowProc(hWnd, msg, wParam, lParam);
    return proc(hWnd, msg, wParam, lParam);
}

DWORD GetMessageTime() {
    return ThreadQueue::current()->lastMessageTime;
}

namespace platform::win {

LRESULT callProc(WindowObject& window, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = window.handle;
    WNDPROC proc = window.proc;
    return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace platform::win
