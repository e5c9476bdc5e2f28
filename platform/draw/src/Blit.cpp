// Block transfers between contexts (BitBlt, PatBlt) and single pixels. A transfer is cut
// to the destination's clip and to the source's extent on every edge; destination pixels
// whose source lies outside the source are left as they were.
#include "Objects.h"

#include "kernel/LastError.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace platform::draw;

namespace {

constexpr Pixel kWhite = 0xFFFFFFu;

bool needsSource(DWORD rop) {
    return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == NOTSRCCOPY;
}

bool knownRop(DWORD rop) {
    return needsSource(rop) || rop == DSTINVERT || rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS;
}

Pixel apply(DWORD rop, Pixel d, Pixel s, Pixel pattern) {
    switch (rop) {
    case SRCCOPY:
        return s;
    case SRCPAINT:
        return d | s;
    case SRCAND:
        return d & s;
    case SRCINVERT:
        return d ^ s;
    case NOTSRCCOPY:
        return ~s & kWhite;
    case DSTINVERT:
        return ~d & kWhite;
    case PATCOPY:
        return pattern;
    case BLACKNESS:
        return 0;
    default:
        return kWhite;
    }
}

// Cuts `r` (surface coordinates) to `bounds` and moves the paired rectangle's corner by
// the same amount. False when nothing is left.
bool cut(long long& x, long long& y, long long& w, long long& h, long long& px, long long& py,
         const RECT& bounds) {
    long long left = std::max<long long>(x, bounds.left), top = std::max<long long>(y, bounds.top);
    long long right = std::min<long long>(x + w, bounds.right),
              bottom = std::min<long long>(y + h, bounds.bottom);
    if (left >= right || top >= bottom)
        return false;
    px += left - x;
    py += top - y;
    x = left;
    y = top;
    w = right - left;
    h = bottom - top;
    return true;
}

} // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    auto d = findDC(dest);
    if (!d)
        return platform::failWith(ERROR_INVALID_HANDLE);
    if (!knownRop(rop))
        return platform::failWith(ERROR_INVALID_PARAMETER);
    DCObject* s = nullptr;
    if (needsSource(rop)) {
        s = findDC(source);
        if (!s)
            return platform::failWith(ERROR_INVALID_HANDLE);
    }
    if (width <= 0 || height <= 0)
        return TRUE;
    Target dt = targetOf(*d);
    if (!dt.surface)
        return TRUE;

    long long dx = static_cast<long long>(x) + dt.ox, dy = static_cast<long long>(y) + dt.oy;
    long long w = width, h = height;
    long long sx = 0, sy = 0;
    Target st;
    if (s) {
        st = targetOf(*s);
        if (!st.surface)
            return TRUE;
        sx = static_cast<long long>(sourceX) + st.ox;
        sy = static_cast<long long>(sourceY) + st.oy;
    }
    if (!cut(dx, dy, w, h, sx, sy, dt.clip))
        return TRUE;
    if (s && !cut(sx, sy, w, h, dx, dy, st.clip))
        return TRUE;

    Pixel pattern = 0;
    if (rop == PATCOPY) {
        auto brush = d->state.brush;
        if (!brush || brush->hollow)
            return TRUE;
        pattern = pixelFromColor(brush->color);
    }

    // The destination takes its own pixels before any source row is read, and the source
    // is only read, so a bitmap over shared pixels is copied only when drawn on.
    dt.surface->pixels();
    const Surface* from = st.surface;
    const int cw = static_cast<int>(w), ch = static_cast<int>(h);
    const int ix = static_cast<int>(dx), iy = static_cast<int>(dy);
    const int isx = static_cast<int>(sx), isy = static_cast<int>(sy);
    if (rop == SRCCOPY) {
        // Rows in the order that keeps an overlapping copy within one surface intact.
        bool upward = st.surface == dt.surface && isy < iy;
        for (int i = 0; i < ch; ++i) {
            int row = upward ? ch - 1 - i : i;
            std::memmove(dt.surface->row(iy + row) + ix, from->row(isy + row) + isx, sizeof(Pixel) * cw);
        }
        return TRUE;
    }
    // Other operations read the source through a copy, so an overlap cannot feed on itself.
    std::vector<Pixel> copy;
    if (s) {
        copy.resize(static_cast<std::size_t>(cw) * ch);
        for (int row = 0; row < ch; ++row)
            std::memcpy(copy.data() + static_cast<std::size_t>(row) * cw, from->row(isy + row) + isx,
                        sizeof(Pixel) * cw);
    }
    for (int row = 0; row < ch; ++row) {
        Pixel* out = dt.surface->row(iy + row) + ix;
        const Pixel* in = s ? copy.data() + static_cast<std::size_t>(row) * cw : nullptr;
        for (int col = 0; col < cw; ++col)
            out[col] = apply(rop, out[col], in ? in[col] : 0, pattern) & kWhite;
    }
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    if (needsSource(rop))
        return platform::failWith(ERROR_INVALID_PARAMETER);
    // Negative extents count from the other corner, as the platform allows here.
    if (width < 0)
        x += width, width = -width;
    if (height < 0)
        y += height, height = -height;
    return BitBlt(hdc, x, y, width, height, nullptr, 0, 0, rop);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = findDC(hdc);
    if (!dc)
        return CLR_INVALID;
    Target t = targetOf(*dc);
    POINT p{x + t.ox, y + t.oy};
    if (!t.surface || !PtInRect(&t.clip, p))
        return CLR_INVALID;
    return colorFromPixel(t.surface->at(p.x, p.y));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = findDC(hdc);
    if (!dc)
        return CLR_INVALID;
    Target t = targetOf(*dc);
    POINT p{x + t.ox, y + t.oy};
    if (!t.surface || !PtInRect(&t.clip, p))
        return CLR_INVALID;
    t.surface->set(p.x, p.y, pixelFromColor(color));
    return color & 0xFFFFFFu;
}
