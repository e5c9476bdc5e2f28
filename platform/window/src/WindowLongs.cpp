// The values kept with a window (its procedure, styles, id, user data, and a dialog's
// own), read and written through one table of indexes.
#include "kernel/LastError.h"
#include "window/Dialog.h"
#include "window/Window.h"
#include "window/src/ThreadQueue.h"
#include "window/src/WindowObject.h"
#include "window/src/WindowTable.h"

#include <type_traits>

namespace {

using platform::win::WindowObject;

struct WindowLong {
    int index;
    // Dialogs only: the dialog manager's extra bytes.
    bool dialog;
    LONG_PTR (*get)(const WindowObject&);
    // Null where the value cannot be set this way.
    void (*set)(WindowObject&, LONG_PTR);
};

template <typename T> LONG_PTR asLong(T value) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<LONG_PTR>(value);
    else
        return static_cast<LONG_PTR>(value);
}

const WindowLong kWindowLongs[] = {
    {GWLP_WNDPROC, false, [](const WindowObject& w) { return asLong(w.proc); },
     [](WindowObject& w, LONG_PTR v) { w.proc = reinterpret_cast<WNDPROC>(v); }},
    {GWLP_HINSTANCE, false, [](const WindowObject& w) { return asLong(w.instance); },
     [](WindowObject& w, LONG_PTR v) { w.instance = reinterpret_cast<HINSTANCE>(v); }},
    {GWLP_HWNDPARENT, false, [](const WindowObject& w) { return asLong(w.isChild() ? w.parent : w.owner); },
     nullptr},
    {GWLP_ID, false, [](const WindowObject& w) { return asLong(w.id); },
     [](WindowObject& w, LONG_PTR v) { w.id = static_cast<int>(v); }},
    {GWL_STYLE, false, [](const WindowObject& w) { return asLong(w.style); },
     [](WindowObject& w, LONG_PTR v) {
         w.style = static_cast<DWORD>(v);
         w.queue->paintMaybeNeeded = true; // a window shown this way may be due a paint
     }},
    {GWL_EXSTYLE, false, [](const WindowObject& w) { return asLong(w.exStyle); },
     [](WindowObject& w, LONG_PTR v) { w.exStyle = static_cast<DWORD>(v); }},
    {GWLP_USERDATA, false, [](const WindowObject& w) { return w.userData; },
     [](WindowObject& w, LONG_PTR v) { w.userData = v; }},
    {DWLP_MSGRESULT, true, [](const WindowObject& w) { return w.dialog->msgResult; },
     [](WindowObject& w, LONG_PTR v) { w.dialog->msgResult = v; }},
    {DWLP_DLGPROC, true, [](const WindowObject& w) { return w.dialog->dlgProc; },
     [](WindowObject& w, LONG_PTR v) { w.dialog->dlgProc = v; }},
    {DWLP_USER, true, [](const WindowObject& w) { return w.dialog->user; },
     [](WindowObject& w, LONG_PTR v) { w.dialog->user = v; }},
};

// The entry for `index` on this window; sets the last error when there is none.
const WindowLong* windowLong(const WindowObject& w, int index) {
    for (const auto& entry : kWindowLongs)
        if (entry.index == index && (!entry.dialog || w.dialog))
            return &entry;
    return platform::failWith<const WindowLong*>(ERROR_INVALID_PARAMETER, nullptr);
}

} // namespace

LONG_PTR GetWindowLongPtr(HWND hWnd, int index) {
    auto* w = platform::win::ownWindow(hWnd);
    if (!w)
        return 0;
    auto* entry = windowLong(*w, index);
    return entry ? entry->get(*w) : 0;
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int index, LONG_PTR value) {
    auto* w = platform::win::ownWindow(hWnd);
    if (!w)
        return 0;
    auto* entry = windowLong(*w, index);
    if (!entry)
        return 0;
    if (!entry->set)
        return platform::failWith<LONG_PTR>(ERROR_INVALID_PARAMETER, 0);
    LONG_PTR old = entry->get(*w);
    entry->set(*w, value);
    return old;
}

LONG GetWindowLong(HWND hWnd, int index) {
    return static_cast<LONG>(GetWindowLongPtr(hWnd, index));
}
LONG SetWindowLong(HWND hWnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtr(hWnd, index, value));
}
