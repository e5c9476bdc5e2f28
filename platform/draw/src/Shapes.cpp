// Fills, frames, three-dimensional edges, rectangles and lines, clipped to the target.
#include "Objects.h"

#include "kernel/LastError.h"

#include <cstdlib>

using namespace platform::draw;

namespace {

// Drawing calls resolve the context, take its target and reduce their shape to solid rectangles,
// inverted rectangles or single points. Shapes stay in logical coordinates until fillRect, xorRect
// or plot adds the target's offset and clips. A context that draws nowhere still succeeds, and its
// position and any adjusted rectangle are still updated. Pen, brush, background and current
// position come from the context's state.
void xorRect(const Target& t, RECT r) {
    RECT s{r.left + t.ox, r.top + t.oy, r.right + t.ox, r.bottom + t.oy}, c;
    if (!t.surface || !intersect(s, t.clip, c))
        return;
    // Flipping the low 24 bits keeps the top byte, and a second pass restores the pixel: 0x123456
    // becomes 0xEDCBA9 and then 0x123456 again.
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x)
            t.surface->row(y)[x] ^= 0xFFFFFFu;
}

void plot(const Target& t, int x, int y, Pixel p) {
    int sx = x + t.ox, sy = y + t.oy;
    // A target without a surface has an all-zero clip, so no point passes and the null surface is
    // not touched.
    if (sx >= t.clip.left && sx < t.clip.right && sy >= t.clip.top && sy < t.clip.bottom)
        t.surface->set(sx, sy, p);
}

// One border of an edge: top and left in one colour, bottom and right (corners included)
// in the other.
void edgeBorder(const Target& t, RECT& r, UINT flags, int topLeftIndex, int bottomRightIndex) {
    Pixel tl = pixelFromColor(GetSysColor(topLeftIndex)), br = pixelFromColor(GetSysColor(bottomRightIndex));
    // The left and top lines stop one pixel short, leaving the shared corners to the bottom and
    // right colour. In {0,0,10,10} the left line covers y 0 to 8 and the bottom line all of y 9.
    if (flags & BF_LEFT)
        fillRect(t, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, tl);
    if (flags & BF_TOP)
        fillRect(t, RECT{r.left, r.top, r.right - 1, r.top + 1}, tl);
    if (flags & BF_RIGHT)
        fillRect(t, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
    if (flags & BF_BOTTOM)
        fillRect(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    // The rectangle shrinks only after all the lines are drawn, since they share its original
    // corners, and only on the sides asked for. The next border then nests inside this one.
    if (flags & BF_LEFT)
        r.left += 1;
    if (flags & BF_TOP)
        r.top += 1;
    if (flags & BF_RIGHT)
        r.right -= 1;
    if (flags & BF_BOTTOM)
        r.bottom -= 1;
}

} // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    auto dc = findDC(hdc);
    auto b = brushFor(brush);
    if (!dc || !rect || !b)
        return 0;
    // A hollow brush paints nothing but still counts as success.
    if (!b->hollow)
        fillRect(targetOf(*dc), *rect, pixelFromColor(b->color));
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    auto dc = findDC(hdc);
    auto b = brushFor(brush);
    if (!dc || !rect || !b)
        return 0;
    if (b->hollow || IsRectEmpty(rect))
        return 1;
    Target t = targetOf(*dc);
    Pixel p = pixelFromColor(b->color);
    const RECT& r = *rect;
    fillRect(t, RECT{r.left, r.top, r.right, r.top + 1}, p);
    fillRect(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, p);
    fillRect(t, RECT{r.left, r.top, r.left + 1, r.bottom}, p);
    fillRect(t, RECT{r.right - 1, r.top, r.right, r.bottom}, p);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
    auto dc = findDC(hdc);
    if (!dc || !rect)
        return FALSE;
    xorRect(targetOf(*dc), *rect);
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    auto dc = findDC(hdc);
    if (!dc || !rect)
        return FALSE;
    Target t = targetOf(*dc);
    if (!t.surface || IsRectEmpty(rect))
        return TRUE;
    // A dotted frame drawn by inversion, so a second call takes it away.
    auto dot = [&](int x, int y) {
        // Parity comes from the coordinates, not from a running count, so the same rectangle
        // always picks the same pixels and a repeat call erases them.
        if (((x + y) & 1) == 0)
            xorRect(t, RECT{x, y, x + 1, y + 1});
    };
    const RECT& r = *rect;
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        // A rectangle one pixel high has a single row; inverting it twice would cancel the dots.
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    // The corners belong to the rows above, so the columns skip them for the same reason.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left)
            dot(r.right - 1, y);
    }
    return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
    auto dc = findDC(hdc);
    if (!dc || !rect)
        return FALSE;
    Target t = targetOf(*dc);
    RECT r = *rect;
    // The outer border is drawn first and shrinks r, so the inner one lands inside it. With both
    // borders on all four sides, {0,0,10,10} leaves {2,2,8,8} for the middle. Raised wins if both
    // bits of a pair are set.
    if (edge & BDR_RAISEDOUTER)
        edgeBorder(t, r, flags, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    else if (edge & BDR_SUNKENOUTER)
        edgeBorder(t, r, flags, COLOR_3DSHADOW, COLOR_3DHILIGHT);
    if (edge & BDR_RAISEDINNER)
        edgeBorder(t, r, flags, COLOR_3DHILIGHT, COLOR_3DSHADOW);
    else if (edge & BDR_SUNKENINNER)
        edgeBorder(t, r, flags, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    if (flags & BF_MIDDLE)
        fillRect(t, r, pixelFromColor(GetSysColor(COLOR_3DFACE)));
    if (flags & BF_ADJUST)
        *rect = r;
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = findDC(hdc);
    if (!dc)
        return FALSE;
    Target t = targetOf(*dc);
    RECT r{left, top, right, bottom};
    if (IsRectEmpty(&r))
        return TRUE;
    const auto& pen = dc->state.pen;
    const auto& brush = dc->state.brush;
    if (pen && pen->style != PS_NULL) {
        Pixel p = pixelFromColor(pen->color);
        fillRect(t, RECT{left, top, right, top + 1}, p);
        fillRect(t, RECT{left, bottom - 1, right, bottom}, p);
        fillRect(t, RECT{left, top, left + 1, bottom}, p);
        fillRect(t, RECT{right - 1, top, right, bottom}, p);
        // Keeps the brush off the frame. A rectangle one pixel wide turns inside out here, and
        // fillRect then draws nothing.
        InflateRect(&r, -1, -1);
    }
    if (brush && !brush->hollow)
        fillRect(t, r, pixelFromColor(brush->color));
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
    auto dc = findDC(hdc);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.position;
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = findDC(hdc);
    if (!dc)
        return FALSE;
    Target t = targetOf(*dc);
    POINT from = dc->state.position;
    // Moved before the early return, so a chain of lines continues from the right point even when
    // this one is not drawn.
    dc->state.position = POINT{x, y};
    const auto& pen = dc->state.pen;
    if (!t.surface || !pen || pen->style == PS_NULL)
        return TRUE;
    Pixel ink = pixelFromColor(pen->color), gap = pixelFromColor(dc->state.bkColor);
    bool gapsDrawn = dc->state.bkMode == OPAQUE;
    // Wide pens stamp a square at each step: width 3 covers px - 1 to px + 1, width 2 covers px
    // and px + 1.
    int half = (pen->width - 1) / 2;
    // Bresenham, the end point excluded as the platform draws it.
    int dx = std::abs(x - from.x), sx = from.x < x ? 1 : -1;
    int dy = -std::abs(y - from.y), sy = from.y < y ? 1 : -1;
    int err = dx + dy, px = from.x, py = from.y;
    for (int step = 0; px != x || py != y; ++step) {
        // Dots alternate by step, starting with ink on each call; the gaps take the background
        // colour only in OPAQUE mode.
        bool on = pen->style != PS_DOT || (step & 1) == 0;
        if (on || gapsDrawn) {
            Pixel p = on ? ink : gap;
            if (pen->width == 1)
                plot(t, px, py, p);
            else
                fillRect(t, RECT{px - half, py - half, px - half + pen->width, py - half + pen->width}, p);
        }
        // Both tests use the error from before either update, so one step can move diagonally.
        // From (0,0) to (3,1) the points drawn are (0,0), (1,0) and (2,1).
        int e2 = 2 * err;
        if (e2 >= dy)
            err += dy, px += sx;
        if (e2 <= dx)
            err += dx, py += sy;
    }
    return TRUE;
}
