// Composes a top-level window's picture: frame, caption bar, title and client pixels.
#include "window/Screenshot.h"

#include "draw/Gdi.h"
#include "draw/Icons.h"
#include "draw/Text.h"
#include "window/Paint.h"
#include "window/Window.h"
#include "window/src/Geometry.h"
#include "window/src/SurfaceDC.h"
#include "window/src/WindowTable.h"

#include <algorithm>

namespace platform {

namespace {

// Builds a picture of a top-level window by painting what is pending, copying its client pixels
// into a larger image and drawing the frame around them through a device context on that image.
// The frame's widths come from the window's styles and decide both where the client pixels land
// and which parts are drawn. The caption is layered in order: gradient, icon, close box, then
// title, whose left edge moves when there is an icon.
void captionBar(HDC dc, RECT bar, bool active) {
    COLORREF from = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    COLORREF to = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
    int width = std::max<LONG>(1, bar.right - bar.left);
    for (int x = bar.left; x < bar.right; ++x) {
        int t = x - bar.left;
        // The arithmetic is done in int, so a falling channel works too: from 200 to 100 at column
        // 50 of 100 gives 150. The last column stops just short of the end colour.
        auto mix = [&](BYTE a, BYTE b) { return static_cast<BYTE>(a + (b - a) * t / width); };
        COLORREF c = RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                         mix(GetBValue(from), GetBValue(to)));
        HBRUSH brush = CreateSolidBrush(c);
        RECT column{x, bar.top, x + 1, bar.bottom};
        FillRect(dc, &column, brush);
        DeleteObject(brush);
    }
}

void closeBox(HDC dc, RECT box, bool greyed) {
    FillRect(dc, &box, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
    // Each stroke is two pixels wide, so the cross covers cx - 3 to cx + 4. For a box from 80 to
    // 96, cx is 87 and the cross fills 84 to 91, four pixels clear on both sides.
    int cx = (box.left + box.right) / 2 - 1, cy = (box.top + box.bottom) / 2;
    auto cross = [&](int dx, int dy, COLORREF colour) {
        for (int i = -3; i <= 3; ++i) {
            for (int w = 0; w < 2; ++w) {
                SetPixel(dc, cx + i + w + dx, cy + i + dy, colour);
                SetPixel(dc, cx + i + w + dx, cy - i + dy, colour);
            }
        }
    };
    // A greyed cross is etched: a highlight one pixel down and right, the shadow over it.
    if (greyed) {
        cross(1, 1, GetSysColor(COLOR_3DHILIGHT));
        cross(0, 0, GetSysColor(COLOR_3DSHADOW));
    } else {
        cross(0, 0, GetSysColor(COLOR_BTNTEXT));
    }
}

} // namespace

std::shared_ptr<draw::Surface> windowImage(HWND topLevel, bool withFrame) {
    auto* w = win::ownWindow(topLevel);
    if (!w || w->isChild())
        return nullptr;
    // Pending paints run first, so the copied pixels are up to date.
    UpdateWindow(topLevel);
    win::ensureSurface(*w);
    const draw::Surface& client = *w->surface;
    RECT frame = withFrame ? win::topLevelFrame(w->style, w->exStyle) : RECT{0, 0, 0, 0};
    int width = client.width() + frame.left + frame.right;
    int height = client.height() + frame.top + frame.bottom;
    auto image =
        std::make_shared<draw::Surface>(width, height, draw::pixelFromColor(GetSysColor(COLOR_3DFACE)));
    for (int y = 0; y < client.height(); ++y)
        std::copy_n(client.row(y), client.width(), image->row(y + frame.top) + frame.left);
    if (!withFrame || (frame.left == 0 && frame.top == 0))
        return image;

    HDC dc = draw::CreateSurfaceDC(image, {0, 0}, RECT{0, 0, width, height});
    RECT outer{0, 0, width, height};
    // A border of three pixels or more has room for the raised edge; a thinner one gets a flat
    // line.
    if (frame.left >= 3) {
        DrawEdge(dc, &outer, EDGE_RAISED, BF_RECT);
    } else {
        FrameRect(dc, &outer, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    // WS_CAPTION is made of two style bits, one of which is WS_BORDER, so testing for a nonzero
    // result would give bordered windows a caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        // The left border's width also serves as the top border's. The bar stops one row above the
        // client area, and that row keeps the face colour.
        RECT bar{frame.left, frame.left, width - frame.right, frame.top - 1};
        bool active = GetActiveWindow() == topLevel;
        captionBar(dc, bar, active);
        int textLeft = bar.left + 3;
        // Only a window with a system menu shows its icon in the caption.
        if ((w->style & WS_SYSMENU) && (w->iconSmall || w->iconBig)) {
            DrawIconEx(dc, bar.left + 1, bar.top + 1, w->iconSmall ? w->iconSmall : w->iconBig, 16, 16, 0,
                       nullptr, DI_NORMAL);
            // The icon ends at bar.left + 17 and the text now starts at bar.left + 20, the same
            // gap of three pixels as at the bar's edge without an icon.
            textLeft += 17;
        }
        if (w->style & WS_SYSMENU) {
            RECT box{bar.right - 18, bar.top + 2, bar.right - 2, bar.bottom - 2};
            closeBox(dc, box, w->closeGreyed);
        }
        // Created on the first caption drawn and kept for later calls, so it must not be deleted
        // here.
        static HFONT bold = draw::CreateDialogFont("MS Sans Serif", 8, true);
        HGDIOBJ old = SelectObject(dc, bold);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT title{textLeft, bar.top, bar.right - 20, bar.bottom};
        DrawTextA(dc, w->text.c_str(), -1, &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    }
    DeleteDC(dc);
    return image;
}

} // namespace platform
