// Update regions, WM_PAINT and device contexts on windows.
#include "window/Paint.h"

#include "window/Messages.h"
#include "window/Window.h"
#include "window/src/Geometry.h"
#include "window/src/Procedures.h"
#include "window/src/SurfaceDC.h"
#include "window/src/UpdateRegions.h"
#include "window/src/WindowTable.h"
#include "window/src/WindowTree.h"

#include "draw/Surface.h"

#include <algorithm>
#include <vector>

namespace platform::win {

// Keeps, for each window, one rectangle to repaint plus erase and frame flags, and opens the
// device contexts that painting draws through. Invalidating carries the area down to the children
// it touches, shifted into each child's client coordinates, and raises the queue flag without
// which an unfiltered findWindowToPaint does not search. BeginPaint takes the recorded state and
// clears it before it opens a context on the top-level window's pixels. Each open context stays
// listed with its clip until it is closed, and closing marks that clip as changed.
void invalidateWindow(WindowObject& window, const RECT* rect, bool erase) {
    RECT client = clientRect(window);
    RECT area = rect ? *rect : client;
    window.queue->paintMaybeNeeded = true;
    RECT cut;
    if (!intersect(cut, area, client)) {
        if (!rect)
            window.frameDirty = true;
        return;
    }
    window.invalidRect = window.invalid ? unite(window.invalidRect, cut) : cut;
    window.invalid = true;
    window.eraseNeeded = window.eraseNeeded || erase;
    if (!rect)
        window.frameDirty = true;
    // Calls no procedure: the children cannot change meanwhile.
    for (HWND childHwnd : window.children) {
        auto child = localWindow(childHwnd);
        if (!child)
            continue;
        RECT hit;
        if (!intersect(hit, area, child->rect))
            continue;
        RECT in = nonClientInsets(*child);
        int dx = child->rect.left + in.left, dy = child->rect.top + in.top;
        RECT local = offset(area, -dx, -dy);
        child->frameDirty = true;
        invalidateWindow(*child, &local, erase);
    }
}

namespace {

// Depth first, a parent before its children, because painting the parent dirties the visible
// children it covers. A hidden window cuts off its whole subtree, whatever is dirty below it.
HWND findInTree(WindowObject& window) {
    if (!(window.style & WS_VISIBLE))
        return nullptr;
    if (window.invalid || window.frameDirty)
        return window.handle;
    for (HWND childHwnd : window.children)
        if (auto child = localWindow(childHwnd))
            if (HWND found = findInTree(*child))
                return found;
    return nullptr;
}

} // namespace

// With a filter only that window is tested, not its children, and the queue's flag stays as it is
// because the other windows were not looked at.
HWND findWindowToPaint(ThreadQueue& queue, HWND filter) {
    if (filter) {
        auto* w = ownWindow(filter);
        return w && visibleChain(*w) && (w->invalid || w->frameDirty) ? filter : nullptr;
    }
    if (!queue.paintMaybeNeeded)
        return nullptr;
    for (HWND top : queue.topLevels)
        if (auto window = localWindow(top))
            if (HWND found = findInTree(*window))
                return found;
    // Reached only after a full walk found nothing. Clearing it any earlier would hide the
    // remaining dirty windows from the next search.
    queue.paintMaybeNeeded = false;
    return nullptr;
}

namespace {

// Which window each open device context draws on, to mark its pixels changed. Few are
// open at once.
struct OpenDC {
    // The key closeOn searches by. The window is kept as a handle, not a pointer, because it may
    // be destroyed while the context is open.
    HDC dc;
    HWND window;
    RECT clip; // in its top-level window's pixels: all it can have changed
};

std::vector<OpenDC>& openDCs() {
    thread_local std::vector<OpenDC> open;
    return open;
}

// Contexts given back, handed out again by the next GetDC or BeginPaint, as the
// platform's cache of display contexts does: a frame drawn many times a second then
// makes and frees no context. Deleted with the thread.
class ParkedDCs {
public:
    ~ParkedDCs() {
        for (HDC dc : m_dcs)
            closeSurfaceDC(dc);
    }
    HDC take() {
        if (m_dcs.empty())
            return nullptr;
        HDC dc = m_dcs.back();
        m_dcs.pop_back();
        return dc;
    }
    // Keeps at most kKept contexts. One is reset to no surface and an empty clip before it is
    // kept; if the list is full or the reset fails, it is deleted instead.
    void park(HDC dc) {
        if (m_dcs.size() < kKept && draw::resetSurfaceDC(dc, nullptr, POINT{0, 0}, RECT{0, 0, 0, 0}))
            m_dcs.push_back(dc);
        else
            closeSurfaceDC(dc);
    }

private:
    static constexpr std::size_t kKept = 4;
    std::vector<HDC> m_dcs;
};

ParkedDCs& parkedDCs() {
    thread_local ParkedDCs parked;
    return parked;
}

// The surface must be brought to size first, since the context is bound to it. The origin and clip
// are in the top-level window's pixels, while `limit` comes in the window's own coordinates.
HDC openOn(WindowObject& window, bool wholeWindow, const RECT* limit) {
    WindowObject* top = topLevelOf(window);
    ensureSurface(*top);
    POINT origin = wholeWindow ? windowOriginInTop(window) : clientOriginInTop(window);
    RECT clip = visibleClientInTop(window);
    if (wholeWindow) {
        SIZE size = windowSize(window);
        RECT whole{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
        // A child's frame lies outside its own client area, so the clip is its full rectangle cut
        // to what shows of the parent's client area.
        RECT outer = whole;
        if (window.isChild())
            if (auto parent = localWindow(window.parent))
                intersect(outer, whole, visibleClientInTop(*parent));
        clip = outer;
    }
    if (limit) {
        // With an origin of (10, 20), a limit of 0, 0, 50, 30 becomes 10, 20, 60, 50.
        RECT l = offset(*limit, origin.x, origin.y);
        RECT cut;
        intersect(cut, clip, l);
        clip = cut;
    }
    HDC dc = parkedDCs().take();
    // A parked context that cannot be rebound is deleted, and a new one is opened below as if none
    // had been parked.
    if (dc && !draw::resetSurfaceDC(dc, top->surface, origin, clip)) {
        closeSurfaceDC(dc);
        dc = nullptr;
    }
    if (!dc)
        dc = openSurfaceDC(*top, origin, clip);
    if (dc)
        openDCs().push_back(OpenDC{dc, window.handle, clip});
    return dc;
}

// A context that is not in this thread's list is left untouched. If its window is gone there is
// nothing to mark, but the context is still parked for reuse.
void closeOn(HDC dc) {
    auto& dcs = openDCs();
    auto it = std::find_if(dcs.begin(), dcs.end(), [dc](const OpenDC& open) { return open.dc == dc; });
    if (it == dcs.end())
        return;
    if (auto* w = ownWindow(it->window))
        markChanged(*topLevelOf(*w), &it->clip);
    dcs.erase(it);
    parkedDCs().park(dc);
}

} // namespace

} // namespace platform::win

using namespace platform::win;

BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase) {
    // Without a handle the rectangle is ignored, and the calling thread's top-level windows are
    // invalidated whole.
    if (!hWnd) {
        for (HWND top : ThreadQueue::current()->topLevels)
            if (auto* w = ownWindow(top))
                invalidateWindow(*w, nullptr, erase);
        return TRUE;
    }
    auto* w = ownWindow(hWnd);
    if (!w)
        return FALSE;
    invalidateWindow(*w, rect, erase);
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* rect) {
    auto* w = ownWindow(hWnd);
    if (!w)
        return FALSE;
    if (!rect) {
        w->invalid = false;
        w->eraseNeeded = false;
        return TRUE;
    }
    RECT inside;
    // One rectangle cannot describe a remainder, so a partial validation changes nothing. With 10
    // to 50 invalid across, validating 0 to 30 leaves a cut ending at 30, not 50, and the window
    // stays invalid.
    if (intersect(inside, w->invalidRect, *rect) && inside.left == w->invalidRect.left &&
        inside.top == w->invalidRect.top && inside.right == w->invalidRect.right &&
        inside.bottom == w->invalidRect.bottom)
        w->invalid = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT rect, BOOL) {
    auto* w = ownWindow(hWnd);
    if (!w)
        return FALSE;
    if (rect)
        *rect = w->invalid ? w->invalidRect : RECT{0, 0, 0, 0};
    return w->invalid ? TRUE : FALSE;
}

// Sends WM_PAINT directly, parent first, so that children dirtied by the parent's BeginPaint are
// reached later in the same walk.
BOOL UpdateWindow(HWND hWnd) {
    auto* w = ownWindow(hWnd);
    if (!w)
        return FALSE;
    if (visibleChain(*w) && (w->invalid || w->frameDirty))
        callProc(*w, WM_PAINT, 0, 0);
    for (HWND child : childrenOf(*w))
        if (IsWindow(child))
            UpdateWindow(child);
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* rect, HRGN, UINT flags) {
    auto* w = ownWindow(hWnd);
    if (!w)
        return FALSE;
    // Invalidation comes before the immediate update, so RDW_UPDATENOW also paints what this call
    // has just made dirty.
    if (flags & (RDW_INVALIDATE | RDW_FRAME))
        invalidateWindow(*w, rect, (flags & RDW_ERASE) != 0);
    if (flags & RDW_UPDATENOW)
        UpdateWindow(hWnd);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
    auto* w = ownWindow(hWnd);
    if (!w || !ps)
        return nullptr;
    if (w->frameDirty) {
        // Cleared before WM_NCPAINT is sent, so a frame invalidated again by that handler is not
        // lost.
        w->frameDirty = false;
        RECT in = nonClientInsets(*w);
        if (w->isChild() && (in.left || in.top || in.right || in.bottom))
            callProc(*w, WM_NCPAINT, 1, 0);
    }
    *ps = PAINTSTRUCT{};
    // The state is copied out and reset before the erase handler runs, so an invalidation made
    // while painting asks for another paint. A window with only a dirty frame gets an empty
    // rcPaint.
    bool wasInvalid = w->invalid;
    ps->rcPaint = wasInvalid ? w->invalidRect : RECT{0, 0, 0, 0};
    bool erase = w->eraseNeeded;
    w->invalid = false;
    w->eraseNeeded = false;
    RECT limit = ps->rcPaint;
    // The parent paints over the children it covers: they paint again after it.
    if (wasInvalid)
        for (HWND childHwnd : w->children) {
            auto child = localWindow(childHwnd);
            RECT hit;
            if (!child || !(child->style & WS_VISIBLE) || !intersect(hit, limit, child->rect))
                continue;
            child->frameDirty = true;
            invalidateWindow(*child, nullptr, true);
        }
    ps->hdc = openOn(*w, false, &limit);
    // fErase tells the caller that the background still needs erasing: it is TRUE when the handler
    // returned zero, and stays FALSE when no erase was asked for.
    if (erase && ps->hdc)
        ps->fErase = callProc(*w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps)
        return FALSE;
    // Closing the paint's context marks what it may have changed.
    if (ps->hdc)
        closeOn(ps->hdc);
    return TRUE;
}

HDC GetDC(HWND hWnd) {
    auto* w = ownWindow(hWnd);
    return w ? openOn(*w, false, nullptr) : nullptr;
}

HDC GetWindowDC(HWND hWnd) {
    auto* w = ownWindow(hWnd);
    return w ? openOn(*w, true, nullptr) : nullptr;
}

int ReleaseDC(HWND, HDC dc) {
    if (!dc)
        return 0;
    closeOn(dc);
    return 1;
}
