// The window-event hooks and the names, descriptions and roles programs give windows.
#include "window/WinEvents.h"

#include "kernel/LastError.h"
#include "kernel/Processes.h"
#include "kernel/Timing.h"
#include "window/src/WindowTable.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Keeps one process-wide list of event hooks and, when an event is raised, calls the procedures
// whose range covers it, in the raising thread. Hooking and unhooking copy the list, change the
// copy and swap it in under the mutex. NotifyWinEvent takes a snapshot and lets go of the mutex
// before it calls out, so a hook procedure may itself hook or unhook. The accessible name,
// description and role live on the window object, and changing one raises its event through the
// same path.
struct Hook {
    HWINEVENTHOOK handle;
    DWORD eventMin;
    DWORD eventMax;
    WINEVENTPROC proc;
};

std::mutex g_hooksMutex;
// Replaced whole on every change, so that raising an event only copies a pointer.
std::shared_ptr<const std::vector<Hook>> g_hooks;
// Lets a thread raise an event without a lock while nobody listens.
std::atomic<int> g_hookCount{0};
// Starts at 1, since a null handle is how SetWinEventHook reports failure. Guarded by
// g_hooksMutex.
std::uintptr_t g_nextHook = 1;

DWORD currentThreadId() {
    return GetCurrentThreadId();
}

} // namespace

// The module, process, thread and flags are ignored: the hook hears matching events from whichever
// thread raises them.
HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE, WINEVENTPROC proc, DWORD, DWORD,
                              DWORD) {
    if (!proc || eventMin > eventMax)
        return platform::failWith<HWINEVENTHOOK>(ERROR_INVALID_PARAMETER, nullptr);
    std::lock_guard lock(g_hooksMutex);
    auto hooks =
        g_hooks ? std::make_shared<std::vector<Hook>>(*g_hooks) : std::make_shared<std::vector<Hook>>();
    auto handle = reinterpret_cast<HWINEVENTHOOK>(g_nextHook++);
    hooks->push_back({handle, eventMin, eventMax, proc});
    g_hooks = std::move(hooks);
    g_hookCount.store(static_cast<int>(g_hooks->size()));
    return handle;
}

BOOL UnhookWinEvent(HWINEVENTHOOK handle) {
    std::lock_guard lock(g_hooksMutex);
    if (!g_hooks)
        return FALSE;
    auto hooks = std::make_shared<std::vector<Hook>>(*g_hooks);
    // An unknown handle removes nothing: the list is swapped for an equal copy and the result is
    // FALSE.
    auto removed = std::erase_if(*hooks, [&](const Hook& h) { return h.handle == handle; });
    g_hooks = std::move(hooks);
    g_hookCount.store(static_cast<int>(g_hooks->size()));
    return removed ? TRUE : FALSE;
}

void NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild) {
    if (g_hookCount.load(std::memory_order_acquire) == 0)
        return;
    std::shared_ptr<const std::vector<Hook>> hooks;
    {
        std::lock_guard lock(g_hooksMutex);
        // A hook removed by another thread after this copy can still be called for this event.
        hooks = g_hooks;
    }
    if (!hooks)
        return;
    for (const Hook& hook : *hooks)
        if (event >= hook.eventMin && event <= hook.eventMax)
            hook.proc(hook.handle, event, hwnd, idObject, idChild, currentThreadId(), GetTickCount());
}

BOOL SetHwndPropStr(HWND hwnd, DWORD, DWORD, MSAAPROPID prop, LPCSTR str) {
    auto* w = platform::win::ownWindow(hwnd);
    if (!w)
        return FALSE;
    std::string value = str ? str : "";
    if (prop == PROPID_ACC_NAME) {
        if (w->accHasName == !value.empty() && w->accName == value)
            return TRUE;
        // Worked out before the move below, which leaves `value` unspecified. A null or empty name
        // counts as having none.
        w->accHasName = !value.empty();
        w->accName = std::move(value);
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
        return TRUE;
    }
    if (prop == PROPID_ACC_DESCRIPTION) {
        if (w->accDescription == value)
            return TRUE;
        w->accDescription = std::move(value);
        NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
        return TRUE;
    }
    return platform::failWith(ERROR_INVALID_PARAMETER);
}

BOOL SetHwndProp(HWND hwnd, DWORD, DWORD, MSAAPROPID prop, LONG value) {
    auto* w = platform::win::ownWindow(hwnd);
    if (!w)
        return FALSE;
    if (prop != PROPID_ACC_ROLE)
        return platform::failWith(ERROR_INVALID_PARAMETER);
    if (w->accRole != value) {
        w->accRole = value;
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
    }
    return TRUE;
}

namespace platform {

AccessibleProps accessibleProps(HWND hwnd) {
    auto* w = win::localWindow(hwnd);
    if (!w)
        return {};
    return {w->accName, w->accDescription, w->accRole, w->accHasName};
}

} // namespace platform
