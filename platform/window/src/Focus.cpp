// Keyboard focus, the active window and mouse capture, per thread.
#include "kernel/LastError.h"
#include "window/WinEvents.h"
#include "window/Window.h"
#include "window/src/Geometry.h"
#include "window/src/Procedures.h"
#include "window/src/ThreadQueue.h"
#include "window/src/WindowTable.h"

using platform::win::ThreadQueue;

namespace {

// Focus, activation and capture messages go only to windows still alive: the window
// that loses one may have been destroyed since it gained it.
void tellIfAlive(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hWnd)
        return;
    if (auto* w = platform::win::ownWindow(hWnd))
        platform::win::callProc(*w, message, wParam, lParam);
}

} // namespace

HWND SetFocus(HWND hWnd) {
    using namespace platform::win;
    const auto& queue = ThreadQueue::current();
    HWND old = queue->focus;
    if (hWnd == old)
        return old;
    if (hWnd) {
        auto* w = ownWindow(hWnd);
        if (!w || (w->style & WS_DISABLED))
            return nullptr;
        HWND top = topLevelOf(*w)->handle;
        if (queue->active != top)
            SetActiveWindow(top);
    }
    queue->focus = hWnd;
    tellIfAlive(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // The old window may have moved the focus again while it was told.
    if (queue->focus == hWnd) {
        tellIfAlive(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        NotifyWinEvent(EVENT_OBJECT_FOCUS, hWnd, OBJID_CLIENT, CHILDID_SELF);
    }
    return old;
}

HWND GetFocus() {
    return ThreadQueue::current()->focus;
}

HWND GetActiveWindow() {
    return ThreadQueue::current()->active;
}

HWND SetActiveWindow(HWND hWnd) {
    using namespace platform::win;
    const auto& queue = ThreadQueue::current();
    HWND old = queue->active;
    if (hWnd == old)
        return old;
    auto* w = hWnd ? ownWindow(hWnd) : nullptr;
    if (hWnd && (!w || w->isChild()))
        return nullptr;
    queue->active = hWnd;
    tellIfAlive(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(hWnd));
    if (w)
        callProc(*w, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
    if (queue->active == hWnd)
        NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, hWnd, OBJID_WINDOW, CHILDID_SELF);
    return old;
}

HWND SetCapture(HWND hWnd) {
    const auto& queue = ThreadQueue::current();
    HWND old = queue->capture;
    if (platform::win::ownWindow(hWnd))
        queue->capture = hWnd;
    return old;
}

HWND GetCapture() {
    return ThreadQueue::current()->capture;
}

BOOL ReleaseCapture() {
    const auto& queue = ThreadQueue::current();
    HWND old = queue->capture;
    queue->capture = nullptr;
    tellIfAlive(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}
