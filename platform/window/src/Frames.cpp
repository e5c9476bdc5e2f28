// Frames of child windows and default backgrounds, drawn straight into the pixels.
#include "window/src/Frames.h"

#include "draw/Gdi.h"
#include "draw/Icons.h"
#include "window/Display.h"
#include "window/Window.h"
#include "window/src/Geometry.h"
#include "window/src/SurfaceDC.h"
#include "window/src/WindowTable.h"

namespace platform::win {

// Draws the frames of child windows into the surface of their top-level window, and passes window
// icons to the backend. paintChildFrame works in the coordinates of the top-level window and sends
// each edge through line, which cuts it to the visible part. showIconOnBackend turns an icon's
// bitmaps into one ARGB image. brushOf resolves a class brush, which may be a system colour index
// plus one instead of a handle: COLOR_WINDOW + 1 is 6 and gives the brush of colour 5, while null
// and larger values come back unchanged.
HBRUSH brushOf(HBRUSH classBrush) {
    auto value = reinterpret_cast<ULONG_PTR>(classBrush);
    if (value > 0 && value <= 31)
        return GetSysColorBrush(static_cast<int>(value - 1));
    return classBrush;
}

namespace {

void line(WindowObject& top, const RECT& clip, RECT r, COLORREF c) {
    RECT cut;
    if (intersect(cut, r, clip))
        fillSurface(top, cut, c);
}

} // namespace

void paintChildFrame(WindowObject& window) {
    if (!window.isChild())
        return;
    WindowObject* top = topLevelOf(window);
    POINT o = windowOriginInTop(window);
    SIZE s = windowSize(window);
    // The frame may cover the window's own rectangle, but only where the parent's client area is
    // visible.
    RECT clip{o.x, o.y, o.x + s.cx, o.y + s.cy};
    if (auto parent = localWindow(window.parent)) {
        RECT outer;
        intersect(outer, clip, visibleClientInTop(*parent));
        clip = outer;
    }
    // r and b lie just outside: a window at x 10 that is 100 wide has r = 110, and its right edge
    // fills column 109.
    int l = o.x, t = o.y, r = o.x + s.cx, b = o.y + s.cy;
    // One frame at most is drawn; the client edge goes before the static edge, and that before the
    // plain border.
    if (window.exStyle & WS_EX_CLIENTEDGE) {
        line(*top, clip, {l, t, r, t + 1}, GetSysColor(COLOR_3DSHADOW));
        line(*top, clip, {l, t, l + 1, b}, GetSysColor(COLOR_3DSHADOW));
        // The light edges come after the dark ones and so own the corners they share, bottom left
        // and top right.
        line(*top, clip, {l, b - 1, r, b}, GetSysColor(COLOR_3DHILIGHT));
        line(*top, clip, {r - 1, t, r, b}, GetSysColor(COLOR_3DHILIGHT));
        // The second ring lies one pixel further in.
        line(*top, clip, {l + 1, t + 1, r - 1, t + 2}, GetSysColor(COLOR_3DDKSHADOW));
        line(*top, clip, {l + 1, t + 1, l + 2, b - 1}, GetSysColor(COLOR_3DDKSHADOW));
        line(*top, clip, {l + 1, b - 2, r - 1, b - 1}, GetSysColor(COLOR_3DLIGHT));
        line(*top, clip, {r - 2, t + 1, r - 1, b - 1}, GetSysColor(COLOR_3DLIGHT));
    } else if (window.exStyle & WS_EX_STATICEDGE) {
        line(*top, clip, {l, t, r, t + 1}, GetSysColor(COLOR_3DSHADOW));
        line(*top, clip, {l, t, l + 1, b}, GetSysColor(COLOR_3DSHADOW));
        line(*top, clip, {l, b - 1, r, b}, GetSysColor(COLOR_3DHILIGHT));
        line(*top, clip, {r - 1, t, r, b}, GetSysColor(COLOR_3DHILIGHT));
    } else if (window.style & WS_BORDER) {
        COLORREF c = GetSysColor(COLOR_WINDOWFRAME);
        line(*top, clip, {l, t, r, t + 1}, c);
        line(*top, clip, {l, b - 1, r, b}, c);
        line(*top, clip, {l, t, l + 1, b}, c);
        line(*top, clip, {r - 1, t, r, b}, c);
    }
}

void showIconOnBackend(WindowObject& window) {
    if (!window.knownToBackend)
        return;
    // The big icon names the window on the desktop; the small one stands in for it.
    HICON icon = window.iconBig ? window.iconBig : window.iconSmall;
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return;
    const draw::Surface* colour = draw::bitmapSurface(info.hbmColor);
    const draw::Surface* mask = draw::bitmapSurface(info.hbmMask);
    IconImage image;
    // An icon without a colour bitmap leaves the width at 0, and nothing is sent.
    if (colour) {
        image.width = colour->width();
        image.height = colour->height();
        image.argb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                // A set mask bit lets the desktop show through.
                bool clear = mask && mask->contains(x, y) && (mask->at(x, y) & 0xFFFFFF) != 0;
                // Pixels go row by row: in an image 32 wide, x 3, y 2 is entry 67. Alpha is either
                // 0 or 255.
                image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                           static_cast<std::size_t>(x)] =
                    (clear ? 0u : 0xFF000000u) | (colour->at(x, y) & 0xFFFFFF);
            }
    }
    // GetIconInfo gives the caller both bitmaps to delete. This must wait until the pixels are
    // copied, as colour and mask point into them.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (image.width > 0)
        currentBackend().windowIcon(window.handle, image);
}

} // namespace platform::win
