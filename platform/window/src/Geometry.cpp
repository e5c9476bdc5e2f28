// Frame sizes and coordinate changes between a window and its top-level window.
#include "window/src/Geometry.h"

#include "window/Window.h"
#include "window/src/WindowTable.h"

#include <algorithm>

namespace platform::win {

namespace {

// Classic metrics: a 3-pixel dialog frame, an 18-pixel caption and its 1-pixel line.
constexpr int kFrame = 3;
constexpr int kCaption = 19;
constexpr int kScrollBar = 16;

} // namespace

// Works from the style bits alone, so createBox can size a frame before its window exists. A
// caption adds to the top side only: a captioned window gets 3 + 19 = 22 on top and 3 on the other
// sides.
RECT topLevelFrame(DWORD style, DWORD exStyle) {
    bool framed = (style & (WS_CAPTION | WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME);
    RECT r{0, 0, 0, 0};
    if (framed)
        r = {kFrame, kFrame, kFrame, kFrame};
    else if (style & WS_BORDER)
        r = {1, 1, 1, 1};
    // WS_CAPTION is made of two bits, and both must be set: WS_DLGFRAME alone gives a frame but no
    // caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top += kCaption;
    return r;
}

// For a child the sunken edge wins over a plain border; they are not added up. The scroll bar lies
// inside the edge, so a sunken child with WS_VSCROLL has 2 on the left and 2 + 16 = 18 on the
// right.
RECT nonClientInsets(const WindowObject& window) {
    if (!window.isChild())
        return topLevelFrame(window.style, window.exStyle);
    RECT r{0, 0, 0, 0};
    int edge = 0;
    if (window.exStyle & WS_EX_CLIENTEDGE)
        edge = 2;
    else if ((window.style & WS_BORDER) || (window.exStyle & WS_EX_STATICEDGE))
        edge = 1;
    r = {edge, edge, edge, edge};
    if (window.style & WS_VSCROLL)
        r.right += kScrollBar;
    return r;
}

SIZE windowSize(const WindowObject& window) {
    return {window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
}

// A top-level window's rect is taken whole as its client area, so no frame is subtracted there. A
// child's insets are, and the result stops at zero: a sunken child 10 wide with a scroll bar gives
// 10 - 2 - 18, hence 0.
RECT clientRect(const WindowObject& window) {
    if (!window.isChild())
        return {0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
    RECT in = nonClientInsets(window);
    SIZE size = windowSize(window);
    return {0, 0, std::max(0, size.cx - in.left - in.right), std::max(0, size.cy - in.top - in.bottom)};
}

// When a parent can't be found the climb stops, so the result may itself still be a child.
WindowObject* topLevelOf(WindowObject& window) {
    WindowObject* w = &window;
    while (w->isChild()) {
        auto parent = localWindow(w->parent);
        if (!parent)
            return w;
        w = parent;
    }
    return w;
}

// Calls clientOriginInTop on the parent, which calls back here, one level per step until a
// top-level window gives (0, 0). A child at (10, 20) inside a sunken child at (100, 50) lies at
// (112, 72).
POINT windowOriginInTop(const WindowObject& window) {
    if (!window.isChild())
        return {0, 0};
    auto parent = localWindow(window.parent);
    if (!parent)
        return {0, 0};
    POINT origin = clientOriginInTop(*parent);
    return {origin.x + window.rect.left, origin.y + window.rect.top};
}

POINT clientOriginInTop(const WindowObject& window) {
    if (!window.isChild())
        return {0, 0};
    POINT origin = windowOriginInTop(window);
    RECT in = nonClientInsets(window);
    return {origin.x + in.left, origin.y + in.top};
}

// The zero rectangle that intersect leaves when nothing overlaps stays empty through further cuts.
RECT visibleClientInTop(const WindowObject& window) {
    POINT origin = clientOriginInTop(window);
    RECT area = offset(clientRect(window), origin.x, origin.y);
    if (window.isChild()) {
        if (auto parent = localWindow(window.parent)) {
            RECT outer = visibleClientInTop(*parent);
            RECT cut;
            intersect(cut, area, outer);
            return cut;
        }
    }
    return area;
}

namespace {

// True when the window and every parent up to its top-level window pass the test; a
// parent already destroyed fails it.
template <class Test> bool wholeChain(const WindowObject& window, Test passes) {
    const WindowObject* w = &window;
    for (;;) {
        if (!passes(*w))
            return false;
        if (!w->isChild())
            return true;
        w = localWindow(w->parent);
        if (!w)
            return false;
    }
}

} // namespace

bool visibleChain(const WindowObject& window) {
    return wholeChain(window, [](const WindowObject& w) { return (w.style & WS_VISIBLE) != 0; });
}

bool enabledChain(const WindowObject& window) {
    return wholeChain(window, [](const WindowObject& w) { return (w.style & WS_DISABLED) == 0; });
}

// Rectangles that only touch do not overlap: right edge 10 against left edge 10 gives false and an
// all-zero `out`.
bool intersect(RECT& out, const RECT& a, const RECT& b) {
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (isEmpty(out)) {
        out = {0, 0, 0, 0};
        return false;
    }
    return true;
}

bool isEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// An empty rectangle is skipped, or its (0, 0) corner would stretch the result to the origin.
RECT unite(const RECT& a, const RECT& b) {
    if (isEmpty(a))
        return b;
    if (isEmpty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

RECT offset(RECT r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Right and bottom edges are outside, so neighbours sharing an edge never both contain a point.
bool contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace platform::win
