// The static control: text, filled rectangles, bitmaps and icons.
#include "controls/ControlStyles.h"
#include "controls/src/ControlProcs.h"
#include "controls/src/Look.h"
#include "draw/Gdi.h"
#include "draw/Icons.h"
#include "draw/Text.h"
#include "window/Dialog.h"
#include "window/Paint.h"
#include "window/WinEvents.h"
#include "window/Window.h"
#include "window/WindowData.h"

#include <string>

namespace platform::controls {

namespace {

// Keeps one image state per window and runs a static control's messages over it. On creation, a
// bitmap or icon control reads its window text as a resource name and loads the picture; later
// messages swap, query or repaint it. Painting branches on the type bits of the style: rectangles
// and frames finish at once, while pictures and text first get a background from the parent. A
// bitmap belongs either to the control, which deletes it, or to whoever set it, and the ownership
// flag must change together with the handle.
struct StaticState {
    HBITMAP bitmap = nullptr;
    HICON icon = nullptr;
    // Images the control loaded itself from its text, deleted with it.
    bool ownsBitmap = false;
};

// Creates the state on first use, so callers can rely on the reference whichever message arrives
// first.
StaticState& stateOf(HWND hwnd) {
    auto* state = windowDataAs<StaticState>(hwnd);
    if (!state) {
        setWindowData(hwnd, std::make_shared<StaticState>());
        state = windowDataAs<StaticState>(hwnd);
    }
    return *state;
}

// Masks off flag bits such as SS_CENTERIMAGE and SS_NOPREFIX, so the result can be compared with a
// single SS_ type.
DWORD typeOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)) & SS_TYPEMASK;
}

// GetWindowText also writes a terminating null, hence the extra byte that is trimmed afterwards:
// "OK" needs a buffer of 3 and ends with size 2.
std::string textOf(HWND hwnd) {
    int length = GetWindowTextLength(hwnd);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// A null or unreadable bitmap gives 0 x 0, which callers take as "no image".
SIZE bitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info))
        return {0, 0};
    return {info.bmWidth, info.bmHeight};
}

// Resizes the control to its picture, except under SS_CENTERIMAGE, where the control keeps its
// size and the picture is placed inside it. SWP_NOMOVE makes the zero position ignored.
void fitToImage(HWND hwnd, SIZE size) {
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    if ((style & SS_CENTERIMAGE) || size.cx <= 0)
        return;
    SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
}

void loadImageFromText(HWND hwnd, const CREATESTRUCT& cs) {
    StaticState& state = stateOf(hwnd);
    std::string text = cs.lpszName ? cs.lpszName : "";
    if (text.empty())
        return;
    // "#138" names the resource 138; any other text names a resource by name.
    LPCSTR name = text.c_str();
    if (text[0] == '#')
        name = MAKEINTRESOURCE(std::atoi(text.c_str() + 1));
    if (typeOf(hwnd) == SS_BITMAP) {
        state.bitmap = LoadBitmapA(cs.hInstance, name);
        // A failed load leaves nothing to own.
        state.ownsBitmap = state.bitmap != nullptr;
        fitToImage(hwnd, bitmapSize(state.bitmap));
    } else {
        state.icon = LoadIconA(cs.hInstance, name);
        if (state.icon)
            fitToImage(hwnd, {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)});
    }
}

void paint(HWND hwnd, HDC dc) {
    StaticState& state = stateOf(hwnd);
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    DWORD type = style & SS_TYPEMASK;
    RECT client;
    GetClientRect(hwnd, &client);
    switch (type) {
    case SS_WHITERECT:
    case SS_BLACKRECT:
    case SS_GRAYRECT:
        FillRect(dc, &client,
                 GetSysColorBrush(type == SS_WHITERECT   ? COLOR_3DHILIGHT
                                  : type == SS_BLACKRECT ? COLOR_3DDKSHADOW
                                                         : COLOR_3DSHADOW));
        return;
    case SS_WHITEFRAME:
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
        FrameRect(dc, &client,
                  GetSysColorBrush(type == SS_WHITEFRAME   ? COLOR_3DHILIGHT
                                   : type == SS_BLACKFRAME ? COLOR_3DDKSHADOW
                                                           : COLOR_3DSHADOW));
        return;
    case SS_ETCHEDFRAME:
        DrawEdge(dc, &client, EDGE_ETCHED, BF_RECT);
        return;
    default:
        break;
    }
    // The parent may also set the text colour on this context, so this has to precede the text
    // drawing below.
    HBRUSH background = controlColours(hwnd, dc, WM_CTLCOLORSTATIC, GetSysColorBrush(COLOR_3DFACE));
    FillRect(dc, &client, background);
    if (type == SS_BITMAP) {
        SIZE size = bitmapSize(state.bitmap);
        if (size.cx <= 0)
            return;
        int x = 0, y = 0;
        if (style & SS_CENTERIMAGE) {
            // A 40 pixel bitmap in a 100 pixel client starts at 30; one of 120 starts at -10 and
            // loses the same amount on both sides.
            x = (client.right - size.cx) / 2;
            y = (client.bottom - size.cy) / 2;
        }
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, state.bitmap);
        BitBlt(dc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
        // The bitmap must leave the memory context: while selected there it could be neither
        // deleted nor selected into another context.
        SelectObject(memory, old);
        DeleteDC(memory);
        return;
    }
    if (type == SS_ICON) {
        if (state.icon)
            DrawIcon(dc, 0, 0, state.icon);
        return;
    }
    UINT format = DT_EXPANDTABS;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    if (type == SS_CENTER)
        format |= DT_CENTER;
    else if (type == SS_RIGHT)
        format |= DT_RIGHT;
    // Only these three types wrap; other text types keep their lines as written.
    if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
        format |= DT_WORDBREAK;
    // DT_VCENTER works only on single-line text, so the two flags go together.
    if (style & SS_CENTERIMAGE)
        format |= DT_VCENTER | DT_SINGLELINE;
    std::string text = textOf(hwnd);
    HGDIOBJ oldFont = SelectObject(dc, controlFont(hwnd));
    // Keeps the text from painting its own background boxes over the parent's brush.
    SetBkMode(dc, TRANSPARENT);
    if (!IsWindowEnabled(hwnd))
        drawGreyedText(dc, text, client, format);
    else
        DrawTextA(dc, text.c_str(), -1, &client, format);
    SelectObject(dc, oldFont);
}

} // namespace

LRESULT staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        stateOf(hwnd);
        DWORD type = typeOf(hwnd);
        if (type == SS_BITMAP || type == SS_ICON)
            loadImageFromText(hwnd, *reinterpret_cast<CREATESTRUCT*>(lParam));
        return 0;
    }
    // Only a bitmap loaded from the text is deleted here; one set through STM_SETIMAGE stays with
    // its owner.
    case WM_NCDESTROY: {
        StaticState& state = stateOf(hwnd);
        if (state.ownsBitmap && state.bitmap)
            DeleteObject(state.bitmap);
        state.bitmap = nullptr;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc)
            paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT
    case WM_SETTEXT: {
        // The new text is stored first, because the repaint reads it back from the window.
        LRESULT result = DefWindowProc(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return result;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case STM_SETIMAGE: {
        StaticState& state = stateOf(hwnd);
        LRESULT old = 0;
        if (wParam == IMAGE_BITMAP) {
            // An image it loaded itself is not the caller's to have: it goes now.
            old = state.ownsBitmap ? 0 : reinterpret_cast<LRESULT>(state.bitmap);
            if (state.ownsBitmap && state.bitmap)
                DeleteObject(state.bitmap);
            // From here on the bitmap is the caller's, so neither a later swap nor destruction
            // deletes it.
            state.ownsBitmap = false;
            state.bitmap = reinterpret_cast<HBITMAP>(lParam);
            // A null bitmap measures 0 x 0 and so leaves the control's size alone.
            fitToImage(hwnd, bitmapSize(state.bitmap));
        } else if (wParam == IMAGE_ICON) {
            old = reinterpret_cast<LRESULT>(state.icon);
            state.icon = reinterpret_cast<HICON>(lParam);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
        return old;
    }
    case STM_GETIMAGE: {
        StaticState& state = stateOf(hwnd);
        // Any value other than IMAGE_BITMAP is answered with the icon.
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(state.bitmap)
                                      : reinterpret_cast<LRESULT>(state.icon);
    }
    case STM_SETICON:
        // Shares the path above, so the repaint, the change event and the returned previous icon
        // are the same.
        return staticProc(hwnd, STM_SETIMAGE, IMAGE_ICON, lParam);
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(stateOf(hwnd).icon);
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace platform::controls
