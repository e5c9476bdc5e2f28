// Window classes, creation and destruction, the window tree, window data and texts.
#include "window/Window.h"

#include "kernel/LastError.h"
#include "window/Display.h"
#include "window/Timers.h"
#include "window/WinEvents.h"
#include "window/src/BoxHandOver.h"
#include "window/src/BuiltInClasses.h"
#include "window/src/DisplayLink.h"
#include "window/src/Geometry.h"
#include "window/src/Procedures.h"
#include "window/src/UpdateRegions.h"
#include "window/src/WindowTable.h"
#include "window/src/WindowTree.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <strings.h>

namespace {

using platform::win::WindowObject;

// Registers window classes and creates, links, changes and destroys windows. Creation copies what
// it needs from the class record into a window object, links it to its parent or to the thread's
// top-level list, then sends WM_NCCREATE and WM_CREATE. Later changes follow one pattern: update
// the object, tell its procedure, mark areas for painting, tell the backend about top-level
// windows and raise a window event. Procedures and hooks can re-enter these functions and destroy
// windows, so objects are held across calls, lists are copied before walking and handles are
// looked up again.
struct ClassRecord {
    WNDCLASS wc;
    std::string name;
};

// Orders class names without regard to ASCII case, so "Button" and "BUTTON" are one key and the
// second registration fails as a duplicate.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

std::mutex g_classMutex;
// Never destroyed, like the window table: threads may make windows while the process exits.
std::map<std::string, ClassRecord, CaseLess>& classes() {
    static auto* map = new std::map<std::string, ClassRecord, CaseLess>;
    return *map;
}
// Guarded by g_classMutex, and advanced by successful registrations only.
ATOM g_nextAtom = 0xC000;

std::mutex g_hookMutex;
platform::WindowCreationHook g_creationHook = nullptr;

// Turns a class given as an integer into a text key, so both kinds share one map: 5 becomes "#5".
// The name must not be null, as null passes for the integer 0 and gives "#0".
std::string className(LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return name;
}

std::optional<ClassRecord> findClass(const std::string& name) {
    // Done before the lock is taken: g_classMutex is not recursive, so a registration through
    // RegisterClass would deadlock beneath it.
    platform::win::registerBuiltInClasses();
    std::lock_guard lock(g_classMutex);
    auto it = classes().find(name);
    if (it == classes().end())
        return std::nullopt;
    // A copy, so the caller can use the record after the mutex is released.
    return it->second;
}

void destroyTree(WindowObject& window);

} // namespace

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return platform::failWith<ATOM>(ERROR_INVALID_PARAMETER, 0);
    std::lock_guard lock(g_classMutex);
    std::string name = className(wc->lpszClassName);
    if (classes().count(name))
        return platform::failWith<ATOM>(ERROR_CLASS_ALREADY_EXISTS, 0);
    ClassRecord record{*wc, name};
    // The caller's string may not outlive this call, so the pointer is dropped and `name` keeps
    // the text. GetClassInfo fills the field with its own caller's pointer.
    record.wc.lpszClassName = nullptr;
    classes().emplace(name, record);
    return g_nextAtom++;
}

// `out` may be null when the caller only asks whether the class exists.
BOOL GetClassInfo(HINSTANCE, LPCSTR name, WNDCLASS* out) {
    auto record = findClass(className(name));
    if (!record)
        return platform::failWith(ERROR_CLASS_DOES_NOT_EXIST);
    if (out) {
        *out = record->wc;
        out->lpszClassName = name;
    }
    return TRUE;
}

int GetClassName(HWND hWnd, LPSTR out, int max) {
    auto* w = platform::win::ownWindow(hWnd);
    if (!w || !out || max <= 0)
        return 0;
    // One byte is kept for the terminator: with max 4, "Button" is cut to "But" and 3 is returned.
    int n = std::min<int>(max - 1, static_cast<int>(w->className.size()));
    std::memcpy(out, w->className.data(), static_cast<std::size_t>(n));
    out[n] = '\0';
    return n;
}

namespace platform {

void setWindowCreationHook(WindowCreationHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_creationHook = hook;
}

} // namespace platform

HWND CreateWindowEx(DWORD exStyle, LPCSTR classNameArg, LPCSTR title, DWORD style, int x, int y, int width,
                    int height, HWND parentHwnd, HMENU menu, HINSTANCE instance, LPVOID param) {
    using namespace platform::win;
    auto record = findClass(className(classNameArg));
    if (!record)
        return platform::failWith<HWND>(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
    const auto& queue = ThreadQueue::current();
    bool child = (style & WS_CHILD) != 0;
    WindowObject* parent = nullptr;
    if (parentHwnd) {
        parent = ownWindow(parentHwnd);
        if (!parent)
            return nullptr;
    } else if (child)
        // A child needs a parent.
        return platform::failWith<HWND>(ERROR_TLW_WITH_WSCHILD, nullptr);
    auto window = addWindow(child, queue);
    if (!window)
        return nullptr;
    window->className = record->name;
    window->proc = record->wc.lpfnWndProc;
    window->classBackground = record->wc.hbrBackground;
    window->style = style;
    window->exStyle = exStyle;
    queue->paintMaybeNeeded = true;
    window->instance = instance;
    window->text = title ? title : "";
    // A default x replaces y as well, whatever y was: CW_USEDEFAULT with y 50 gives 0, 0. Width
    // does the same to height.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT)
        width = height = 0;
    if (child) {
        window->parent = parentHwnd;
        // For a child the menu argument carries the control id, which GetDlgItem searches for.
        window->id = static_cast<int>(reinterpret_cast<LONG_PTR>(menu));
        window->rect = {x, y, x + width, y + height};
        parent->children.push_back(window->handle);
    } else {
        // An owner is a top-level window: if a control is passed as the parent, the window that
        // contains it becomes the owner.
        if (parent)
            window->owner = topLevelOf(*parent)->handle;
        // The caller gives the outer size, while `rect` holds the client area, so the frame is
        // taken off. With x 100, width 300 and 4 pixels of frame at each side, the client area
        // runs from 104 to 396.
        RECT frame = topLevelFrame(style, exStyle);
        window->rect = {x + frame.left, y + frame.top, x + width - frame.right, y + height - frame.bottom};
        // A window narrower than its frame gets an empty client area, not a negative width.
        if (window->rect.right < window->rect.left)
            window->rect.right = window->rect.left;
        if (window->rect.bottom < window->rect.top)
            window->rect.bottom = window->rect.top;
        queue->topLevels.push_back(window->handle);
        ++queue->topLevelCount;
        noteWindowThread(queue);
    }
    HWND hwnd = window->handle;
    platform::WindowCreationHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        // Copied out so that the hook runs without the mutex and may call setWindowCreationHook
        // itself. It runs before WM_NCCREATE, when the window is already linked into the tree.
        hook = g_creationHook;
    }
    if (hook)
        hook(hwnd);

    // Position and size are passed with the defaults already replaced, and `title` as the caller
    // gave it, so it may be null.
    CREATESTRUCT cs{param, instance, menu,   parentHwnd, height, width, y, x, static_cast<LONG>(style),
                    title, nullptr,  exStyle};
    // A zero from WM_NCCREATE refuses the window and WM_CREATE is then not sent; -1 from WM_CREATE
    // refuses it too.
    if (!callProc(*window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        callProc(*window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        // The window is already in the table and the lists, so it goes through the full
        // destruction. The error is set afterwards, so that nothing done while destroying replaces
        // it.
        DestroyWindow(hwnd);
        return platform::failWith<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    }
    NotifyWinEvent(EVENT_OBJECT_CREATE, hwnd, OBJID_WINDOW, CHILDID_SELF);
    // Announced only once the procedure has accepted the window. Children are not announced, as
    // they have no backend window of their own.
    if (!child)
        backendCreated(*window);
    if (window->style & WS_VISIBLE)
        invalidateWindow(*window, nullptr, true);
    return hwnd;
}

namespace {

// Destroys a window with all that hangs on it. A frame with one button gets WM_DESTROY first, then
// the button gets WM_DESTROY and WM_NCDESTROY, and the frame's WM_NCDESTROY comes last. A parent
// can thus still read its controls in WM_DESTROY. The caller must keep `window` alive and run on
// the thread that owns it.
void destroyTree(WindowObject& window) {
    using namespace platform::win;
    HWND hwnd = window.handle;
    // Set before any message goes out: a procedure that calls DestroyWindow again from WM_DESTROY
    // then gets TRUE at once, with no second pass.
    window.destroying = true;
    const auto& queue = ThreadQueue::current();
    if (!window.isChild()) {
        // Owned windows go first.
        for (HWND other : std::vector<HWND>(queue->topLevels)) {
            // The loop walks a copy because each destroyed window erases itself from topLevels.
            // The handle is looked up anew, since destroying an earlier window may have taken this
            // one along.
            auto owned = findWindow(other);
            if (owned && owned->owner == hwnd && !owned->destroying)
                destroyTree(*owned);
        }
    }
    callProc(window, WM_DESTROY, 0, 0);
    // childrenOf gives a copy, which is needed here: each child erases itself from this window's
    // list as it goes.
    for (HWND childHwnd : childrenOf(window))
        if (auto childWindow = findWindow(childHwnd); childWindow && !childWindow->destroying)
            destroyTree(*childWindow);
    std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    // The queue's references are cleared directly, without SetFocus or ReleaseCapture. This
    // follows WM_DESTROY and the children, so focus or timers set there are cleared too.
    if (queue->focus == hwnd)
        queue->focus = nullptr;
    if (queue->capture == hwnd)
        queue->capture = nullptr;
    if (queue->active == hwnd)
        queue->active = nullptr;
    callProc(window, WM_NCDESTROY, 0, 0);
    if (window.isChild()) {
        if (auto parent = findWindow(window.parent))
            std::erase(parent->children, hwnd);
    } else {
        std::erase(queue->topLevels, hwnd);
        --queue->topLevelCount;
        if (window.knownToBackend)
            platform::currentBackend().windowDestroyed(hwnd);
    }
    // Raised while the window is still in the table, so a hook can still look it up.
    NotifyWinEvent(EVENT_OBJECT_DESTROY, hwnd, OBJID_WINDOW, CHILDID_SELF);
    removeWindow(hwnd);
}

} // namespace

BOOL DestroyWindow(HWND hWnd) {
    using namespace platform::win;
    auto* window = ownWindow(hWnd);
    if (!window)
        return FALSE;
    if (window->destroying)
        return TRUE;
    // destroyTree works on a plain reference and removes the window from the table, so the object
    // is held until it returns.
    auto hold = holdWindow(*window);
    // Visibility, parent, area and owner are read now, while the window is still linked; the
    // repaint and activation below need them once it is gone.
    bool wasVisible = visibleChain(*window);
    HWND parent = window->isChild() ? window->parent : nullptr;
    RECT area = window->rect;
    HWND owner = window->owner;
    destroyTree(*window);
    if (parent && wasVisible)
        if (auto* p = ownWindow(parent)) {
            invalidateWindow(*p, &area, true);
        }
    // Activation goes back to the owner, as when a box closes.
    if (owner && !parent) {
        const auto& queue = ThreadQueue::current();
        // destroyTree cleared `active` if it was this window. A window that was made active
        // meanwhile keeps its place.
        if (!queue->active && IsWindow(owner))
            queue->active = owner;
    }
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc)
        return FALSE;
    // Existence is checked before each call, because `proc` may destroy windows that come later in
    // the list.
    for (HWND top : platform::win::topLevelWindows())
        if (platform::win::windowExists(top) && !proc(top, lParam))
            break;
    return TRUE;
}

BOOL IsWindow(HWND hWnd) {
    return platform::win::windowExists(hWnd);
}

HWND GetParent(HWND hWnd) {
    auto* w = platform::win::ownWindow(hWnd);
    if (!w)
        return nullptr;
    return w->isChild() ? w->parent : w->owner;
}

HWND GetAncestor(HWND hWnd, UINT flags) {
    auto* w = platform::win::ownWindow(hWnd);
    if (!w)
        return nullptr;
    // Unlike GetParent, this does not fall back to the owner: a top-level window gives null.
    if (flags == GA_PARENT)
        return w->isChild() ? w->parent : nullptr;
    return platform::win::topLevelOf(*w)->handle;
}

HWND GetWindow(HWND hWnd, UINT cmd) {
    using namespace platform::win;
    auto* w = ownWindow(hWnd);
    if (!w)
        return nullptr;
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER)
        return w->owner;
    // Siblings stand in creation order, since new handles are appended. With A, B and C, the next
    // of B is C and the one before A is null. Top-level windows have the thread's other top-level
    // windows as siblings.
    const std::vector<HWND>* siblings = &ThreadQueue::current()->topLevels;
    WindowObject* parent = nullptr;
    if (w->isChild()) {
        parent = localWindow(w->parent);
        if (!parent)
            return nullptr;
        siblings = &parent->children;
    }
    auto it = std::find(siblings->begin(), siblings->end(), hWnd);
    switch (cmd) {
    case GW_HWNDFIRST:
        return siblings->front();
    case GW_HWNDLAST:
        return siblings->back();
    case GW_HWNDNEXT:
        return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == siblings->begin() || it == siblings->end()) ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

BOOL IsChild(HWND parentHwnd, HWND hWnd) {
    using namespace platform::win;
    // A tree belongs to one thread: walk the caller's own without locking.
    if (const WindowObject* local = localWindow(hWnd)) {
        for (; local && local->isChild(); local = localWindow(local->parent))
            if (local->parent == parentHwnd)
                return TRUE;
        return FALSE;
    }
    // The window is not the calling thread's, so each step goes through findWindow. The walk ends
    // at the top-level window and does not follow owners; a window is not its own child.
    auto w = findWindow(hWnd);
    while (w && w->isChild()) {
        if (w->parent == parentHwnd)
            return TRUE;
        w = platform::win::findWindow(w->parent);
    }
    return FALSE;
}

// Looks at direct children only. If several share an id, the one created first is found.
HWND GetDlgItem(HWND hDlg, int id) {
    auto* w = platform::win::ownWindow(hDlg);
    if (!w)
        return nullptr;
    for (HWND child : w->children)
        if (auto* c = platform::win::localWindow(child); c && c->id == id)
            return child;
    return platform::failWith<HWND>(ERROR_CONTROL_ID_NOT_FOUND, nullptr);
}

int GetDlgCtrlID(HWND hWnd) {
    auto* w = platform::win::ownWindow(hWnd);
    return w && w->isChild() ? w->id : 0;
}

BOOL SetWindowText(HWND hWnd, LPCSTR text) {
    if (!platform::win::ownWindow(hWnd))
        return FALSE;
    auto result =
        static_cast<BOOL>(SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
    // The procedure may have destroyed the window during WM_SETTEXT, so it is looked up again
    // before the event is raised.
    if (platform::win::localWindow(hWnd))
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hWnd, OBJID_WINDOW, CHILDID_SELF);
    return result;
}

int GetWindowText(HWND hWnd, LPSTR out, int max) {
    if (!out || max <= 0)
        return 0;
    // Emptied first, so the caller has a valid string even if the window does not exist or its
    // procedure writes nothing.
    out[0] = '\0';
    // Existence is enough here: SendMessage also reaches a window of another thread, whose object
    // must not be read directly.
    if (!platform::win::windowExists(hWnd))
        return 0;
    return static_cast<int>(
        SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(out)));
}

int GetWindowTextLength(HWND hWnd) {
    if (!platform::win::windowExists(hWnd))
        return 0;
    return static_cast<int>(SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// Returns whether the window was disabled before, not whether the call succeeded. A call that
// changes nothing sends no message.
BOOL EnableWindow(HWND hWnd, BOOL enable) {
    using namespace platform::win;
    auto* w = ownWindow(hWnd);
    if (!w)
        return FALSE;
    // A procedure may destroy the window while it is told of the change.
    auto hold = holdWindow(*w);
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        callProc(*w, WM_ENABLE, TRUE, 0);
        invalidateWindow(*w, nullptr, true);
        backendStateChanged(*w);
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hWnd, OBJID_WINDOW, CHILDID_SELF);
    } else if (!enable && !wasDisabled) {
        w->style |= WS_DISABLED;
        const auto& queue = ThreadQueue::current();
        // The focus may lie in a control inside the window, which must not keep receiving keys
        // while its parent is disabled.
        if (queue->focus && (queue->focus == hWnd || IsChild(hWnd, queue->focus))) {
            // A dialog disabled under a box gets its focus back when it is active again.
            if (w->dialog && queue->focus != hWnd)
                w->dialog->lastFocus = queue->focus;
            SetFocus(nullptr);
        }
        if (queue->capture == hWnd)
            ReleaseCapture();
        callProc(*w, WM_ENABLE, FALSE, 0);
        invalidateWindow(*w, nullptr, true);
        backendStateChanged(*w);
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hWnd, OBJID_WINDOW, CHILDID_SELF);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
    auto* w = platform::win::ownWindow(hWnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL IsWindowVisible(HWND hWnd) {
    auto* w = platform::win::ownWindow(hWnd);
    return w && platform::win::visibleChain(*w);
}

BOOL IsIconic(HWND hWnd) {
    auto* w = platform::win::ownWindow(hWnd);
    return w && (w->style & WS_MINIMIZE) != 0;
}

BOOL ShowWindow(HWND hWnd, int cmd) {
    using namespace platform::win;
    auto* w = ownWindow(hWnd);
    if (!w)
        return FALSE;
    // A procedure may destroy the window while it is told of the change.
    auto hold = holdWindow(*w);
    // The window's own style bit, not visibility on screen: a child can be shown or hidden while
    // its parent is hidden. IsWindowVisible looks at the whole chain.
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmd != SW_HIDE;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED)
        w->style |= WS_MINIMIZE;
    else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL)
        w->style &= ~WS_MINIMIZE;
    if (show == static_cast<bool>(wasVisible))
        return wasVisible;
    // Sent before the style changes, so the procedure still finds the old state.
    callProc(*w, WM_SHOWWINDOW, show, 0);
    if (show) {
        w->style |= WS_VISIBLE;
        invalidateWindow(*w, nullptr, true);
    } else {
        w->style &= ~WS_VISIBLE;
        const auto& queue = ThreadQueue::current();
        if (queue->focus && (queue->focus == hWnd || IsChild(hWnd, queue->focus)))
            SetFocus(nullptr);
        // The parent has to repaint what the child covered. The child's `rect` is already in the
        // parent's client coordinates.
        if (w->isChild())
            if (auto* parent = ownWindow(w->parent))
                invalidateWindow(*parent, &w->rect, true);
    }
    // Told before the activation, so that a window is known as shown once it is active.
    NotifyWinEvent(show ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, hWnd, OBJID_WINDOW, CHILDID_SELF);
    if (!w->isChild()) {
        if (show && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE)
            SetActiveWindow(hWnd);
        backendStateChanged(*w);
    }
    return wasVisible;
}

BOOL SetWindowPos(HWND hWnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    using namespace platform::win;
    auto* w = ownWindow(hWnd);
    if (!w)
        return FALSE;
    // A procedure may destroy the window while it is told of the change.
    auto hold = holdWindow(*w);
    RECT old = w->rect;
    // Callers position the outer window but `rect` is the client area, so the frame is added, the
    // move and size are applied, and the frame is taken off again. With 4 pixels at each side, a
    // client area from 104 to 396 is 100 to 400 outside; moved to x 50 it is 50 to 350, and the
    // new `rect` runs from 54 to 346.
    RECT frame = w->isChild() ? RECT{0, 0, 0, 0} : topLevelFrame(w->style, w->exStyle);
    RECT outer{old.left - frame.left, old.top - frame.top, old.right + frame.right,
               old.bottom + frame.bottom};
    if (!(flags & SWP_NOMOVE)) {
        int dx = x - outer.left, dy = y - outer.top;
        outer = offset(outer, dx, dy);
    }
    if (!(flags & SWP_NOSIZE)) {
        outer.right = outer.left + std::max(0, cx);
        outer.bottom = outer.top + std::max(0, cy);
    }
    // The far edges are held at the near ones: a width of 5 with 8 pixels of frame gives a client
    // width of 0.
    w->rect = {outer.left + frame.left, outer.top + frame.top,
               std::max(outer.left + frame.left, outer.right - frame.right),
               std::max(outer.top + frame.top, outer.bottom - frame.bottom)};
    bool moved = w->rect.left != old.left || w->rect.top != old.top;
    bool sized = (w->rect.right - w->rect.left) != (old.right - old.left) ||
                 (w->rect.bottom - w->rect.top) != (old.bottom - old.top);
    // `rect` is already updated, so a window shown here is marked for painting at its new place
    // and size.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hWnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hWnd, SW_HIDE);
    if (moved || sized) {
        // The parent repaints the place the child has left; the window itself is marked separately
        // below.
        if (w->isChild() && !(flags & SWP_NOREDRAW)) {
            if (auto* parent = ownWindow(w->parent))
                invalidateWindow(*parent, &old, true);
        }
        if (!(flags & SWP_NOREDRAW))
            invalidateWindow(*w, nullptr, true);
        if (moved)
            callProc(*w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
        if (sized) {
            // Read after WM_MOVE, whose handler may have changed the size again.
            RECT client = clientRect(*w);
            callProc(*w, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
        }
        if (!w->isChild())
            backendStateChanged(*w);
        NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, hWnd, OBJID_WINDOW, CHILDID_SELF);
    }
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hWnd, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL GetClientRect(HWND hWnd, LPRECT out) {
    auto* w = platform::win::ownWindow(hWnd);
    if (!w || !out)
        return FALSE;
    *out = platform::win::clientRect(*w);
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT out) {
    using namespace platform::win;
    auto* w = ownWindow(hWnd);
    if (!w || !out)
        return FALSE;
    // Adds the frame back that creation took off. A child has no frame here; its place is its
    // offset within the top-level window plus where that window's client area lies: 104 plus an
    // offset of 10 with width 80 gives 114 to 194.
    if (!w->isChild()) {
        RECT frame = topLevelFrame(w->style, w->exStyle);
        *out = {w->rect.left - frame.left, w->rect.top - frame.top, w->rect.right + frame.right,
                w->rect.bottom + frame.bottom};
        return TRUE;
    }
    WindowObject* top = topLevelOf(*w);
    POINT origin = windowOriginInTop(*w);
    SIZE size = windowSize(*w);
    *out = {top->rect.left + origin.x, top->rect.top + origin.y, top->rect.left + origin.x + size.cx,
            top->rect.top + origin.y + size.cy};
    return TRUE;
}

namespace {

// Where the window's client area starts on the screen; nothing for a handle not ours.
std::optional<POINT> clientOriginOnScreen(HWND hWnd) {
    using namespace platform::win;
    auto* w = ownWindow(hWnd);
    if (!w)
        return std::nullopt;
    POINT origin = clientOriginInTop(*w);
    WindowObject* top = topLevelOf(*w);
    // A top-level `rect` is its client area on the screen, so adding the offset within it needs no
    // frame correction.
    return POINT{origin.x + top->rect.left, origin.y + top->rect.top};
}

} // namespace

BOOL ClientToScreen(HWND hWnd, LPPOINT p) {
    auto origin = clientOriginOnScreen(hWnd);
    if (!origin || !p)
        return FALSE;
    p->x += origin->x;
    p->y += origin->y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT p) {
    auto origin = clientOriginOnScreen(hWnd);
    if (!origin || !p)
        return FALSE;
    p->x -= origin->x;
    p->y -= origin->y;
    return TRUE;
}

namespace platform::win {

// Returns a copy, so callers can run procedures that add or destroy children while they walk it.
std::vector<HWND> childrenOf(const WindowObject& window) {
    return window.children;
}

} // namespace platform::win
