// Classic 3D drawing pieces for the controls.
#include "controls/src/Look.h"

#include "draw/Gdi.h"
#include "draw/Text.h"
#include "window/Messages.h"
#include "window/Window.h"

namespace platform::controls {

// Draws button faces and embossed text, and settles the colours and font a control paints with.
// The drawing helpers work straight on the caller's device context with their own copies of the
// rectangle. Greyed text puts back the colour and background mode it changed, whereas
// controlColours leaves its colours set on the context for the text drawn afterwards.
void drawButtonFace(HDC dc, RECT r, bool pressed, bool thick) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
    if (thick || pressed) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
        InflateRect(&r, -1, -1);
    }
    if (pressed) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_3DSHADOW));
        return;
    }
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

void drawGreyedText(HDC dc, const std::string& text, RECT rect, UINT format) {
    int mode = SetBkMode(dc, TRANSPARENT);
    COLORREF old = SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
    RECT shifted = rect;
    OffsetRect(&shifted, 1, 1);
    DrawTextA(dc, text.c_str(), -1, &shifted, format);
    // The highlight copy must go first, so that the grey text covers it wherever the two overlap.
    SetTextColor(dc, GetSysColor(COLOR_3DSHADOW));
    DrawTextA(dc, text.c_str(), -1, &rect, format);
    SetTextColor(dc, old);
    SetBkMode(dc, mode);
}

HBRUSH controlColours(HWND control, HDC dc, UINT message, HBRUSH fallback) {
    // Defaults are set before the parent is asked, so its handler can override them. A null answer
    // keeps the fallback brush.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_3DFACE));
    HWND parent = GetParent(control);
    if (!parent)
        return fallback;
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    return brush ? brush : fallback;
}

HFONT controlFont(HWND control) {
    auto font = reinterpret_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0));
    // WM_GETFONT answers null when no font was set.
    if (!font)
        font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return font;
}

} // namespace platform::controls
