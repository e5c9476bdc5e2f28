// What a window does with a message its own procedure leaves to the platform.
#include "window/Messages.h"

#include "draw/Gdi.h"
#include "window/Display.h"
#include "window/Paint.h"
#include "window/Window.h"
#include "window/src/Frames.h"
#include "window/src/Geometry.h"
#include "window/src/SurfaceDC.h"
#include "window/src/UpdateRegions.h"
#include "window/src/WindowTable.h"

#include <algorithm>
#include <cstring>

using namespace platform::win;

namespace {

// Supplies the default answer to messages that a window's procedure passes on, working on the
// window object behind the handle. Texts, fonts and icons are stored in and read from that object,
// and top-level windows also pass titles and icons to the display backend. Closing runs in steps,
// from WM_SYSCOMMAND through WM_CLOSE to DestroyWindow, so a procedure can step in at either
// message. Unlisted messages give 0.
LRESULT copyText(const std::string& text, WPARAM max, LPARAM out) {
    auto* buffer = reinterpret_cast<char*>(out);
    if (!buffer || max == 0)
        return 0;
    // `max` counts the terminating zero: with max = 5, "Cancel" is stored as "Canc" and 4 is
    // returned.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(max) - 1, text.size());
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

} // namespace

LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* w = ownWindow(hWnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (!w->isChild() && w->knownToBackend)
            platform::currentBackend().windowTitled(hWnd, w->text);
        return TRUE;
    case WM_GETTEXT:
        return copyText(w->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty pair marks the update region as painted; without it WM_PAINT would keep coming
        // back.
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // Returning 0 tells the sender that the background was not erased, as for a class without
        // a brush.
        HBRUSH brush = brushOf(w->classBackground);
        if (!brush || !wParam)
            return 0;
        RECT client = clientRect(*w);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_NCPAINT:
        paintChildFrame(*w);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // A greyed close box gives no command.
        if ((wParam & 0xFFF0) == SC_CLOSE && !w->closeGreyed)
            SendMessage(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETICON: {
        // The previous handle goes back to the sender and is not destroyed here.
        HICON old = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
        (wParam == ICON_BIG ? w->iconBig : w->iconSmall) = reinterpret_cast<HICON>(lParam);
        if (!w->isChild())
            showIconOnBackend(*w);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            invalidateWindow(*w, nullptr, true);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_MOUSEWHEEL:
        // The wheel climbs from parent to parent until a procedure handles it or a top-level
        // window is reached.
        if (w->isChild())
            return SendMessage(w->parent, msg, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}
