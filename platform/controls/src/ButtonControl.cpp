// The push button, and the owner-drawn button whose parent paints it.
#include "controls/ControlStyles.h"
#include "controls/src/ControlProcs.h"
#include "controls/src/Look.h"
#include "draw/Gdi.h"
#include "draw/Text.h"
#include "window/Dialog.h"
#include "window/Input.h"
#include "window/Paint.h"
#include "window/Window.h"
#include "window/WindowData.h"

#include <string>

namespace platform::controls {

namespace {

// Turns mouse, keyboard and focus messages into a pressed look and a BN_CLICKED notification to
// the parent. The state lives in the window's data, is created on first use, and is shared by the
// message handler and the painting code. Handlers change the state first and then redraw, because
// painting reads everything from it. A click is reported after the state has been reset, as the
// last step of its handler.
struct ButtonState {
    bool pressed = false;  // drawn pushed in
    bool tracking = false; // the mouse went down on it and is captured
    // Set by a space press and cleared by its release or by loss of focus, so a release whose
    // press went to another window does not click.
    bool spaceDown = false;
    bool focused = false;
};

// Creates the state when it is missing, so a message that arrives before WM_CREATE works too. The
// reference points into the window's data and must not be used once the window is gone.
ButtonState& stateOf(HWND hwnd) {
    auto* state = windowDataAs<ButtonState>(hwnd);
    if (!state) {
        setWindowData(hwnd, std::make_shared<ButtonState>());
        state = windowDataAs<ButtonState>(hwnd);
    }
    return *state;
}

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }

// UpdateWindow paints at once instead of waiting for the queue, so a short press is still seen.
void redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// Does nothing when the state is unchanged. Key repeat and mouse moves call this again and again,
// and without the test each call would repaint.
void setPressed(HWND hwnd, bool pressed) {
    ButtonState& state = stateOf(hwnd);
    if (state.pressed == pressed)
        return;
    state.pressed = pressed;
    redraw(hwnd);
}

// The parent may do anything in response, including destroying this button, so callers touch no
// button state afterwards.
void clicked(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

bool isPushLike(HWND hwnd) {
    DWORD type = styleOf(hwnd) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

void paintOwnerDrawn(HWND hwnd, HDC dc) {
    ButtonState& state = stateOf(hwnd);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    // Asks for a complete drawing each time; focus and press changes are told through itemState
    // alone, not through separate actions.
    item.itemAction = ODA_DRAWENTIRE;
    if (state.pressed)
        item.itemState |= ODS_SELECTED;
    if (state.focused)
        item.itemState |= ODS_FOCUS;
    if (!IsWindowEnabled(hwnd))
        item.itemState |= ODS_DISABLED;
    item.hwndItem = hwnd;
    item.hDC = dc;
    GetClientRect(hwnd, &item.rcItem);
    if (HWND parent = GetParent(hwnd))
        SendMessage(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void paintPushButton(HWND hwnd, HDC dc) {
    ButtonState& state = stateOf(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    controlColours(hwnd, dc, WM_CTLCOLORBTN, nullptr);
    // The default look goes to the focused button, or to the default one when no
    // other push button has the focus.
    HWND focus = GetFocus();
    // True when a sibling has the focus and reports itself as a push button, default or not. A
    // BS_DEFPUSHBUTTON then gives up its thick border to that sibling, but keeps it while, say, an
    // edit control has the focus.
    bool focusOnPush = focus && focus != hwnd && GetParent(focus) == GetParent(hwnd) &&
                       (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
    bool thick = state.focused || ((styleOf(hwnd) & BS_TYPEMASK) == BS_DEFPUSHBUTTON && !focusOnPush);
    drawButtonFace(dc, client, state.pressed, thick);

    int length = GetWindowTextLength(hwnd);
    // One extra byte takes the terminator that GetWindowText writes; the resize below removes it
    // again. A text of 5 characters needs a buffer of 6.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    RECT label = client;
    // The label moves one pixel right and down with the pushed face.
    if (state.pressed)
        OffsetRect(&label, 1, 1);
    HGDIOBJ oldFont = SelectObject(dc, controlFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (IsWindowEnabled(hwnd)) {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextA(dc, text.c_str(), -1, &label, format);
    } else {
        drawGreyedText(dc, text, label, format);
    }
    // The old font goes back before the DC is released, so the DC does not keep hold of the
    // control's font.
    SelectObject(dc, oldFont);
    if (state.focused) {
        RECT focusRect = client;
        InflateRect(&focusRect, -4, -4);
        DrawFocusRect(dc, &focusRect);
    }
}

} // namespace

LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        stateOf(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) {
            if ((styleOf(hwnd) & BS_TYPEMASK) == BS_OWNERDRAW)
                paintOwnerDrawn(hwnd, dc);
            else
                paintPushButton(hwnd, dc);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Reports the background as done. Painting covers the client area, and erasing first would
    // flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN: {
        ButtonState& state = stateOf(hwnd);
        SetFocus(hwnd);
        SetCapture(hwnd);
        state.tracking = true;
        setPressed(hwnd, true);
        return 0;
    }
    case WM_MOUSEMOVE: {
        ButtonState& state = stateOf(hwnd);
        if (state.tracking) {
            RECT client;
            GetClientRect(hwnd, &client);
            // Captured moves can lie outside the client area and have negative coordinates, which
            // the signed GET_X_LPARAM keeps. Dragging off the button lifts it and dragging back
            // pushes it in again.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            setPressed(hwnd, PtInRect(&client, p) != 0);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        ButtonState& state = stateOf(hwnd);
        if (!state.tracking)
            return 0;
        // tracking is cleared and the pressed state saved before ReleaseCapture, because a
        // WM_CAPTURECHANGED arriving during that call would otherwise cancel the press. A release
        // outside the button finds pressed false and sends no click.
        state.tracking = false;
        bool wasPressed = state.pressed;
        ReleaseCapture();
        setPressed(hwnd, false);
        if (wasPressed)
            clicked(hwnd);
        return 0;
    }
    // Capture taken away by someone else ends the press without a click.
    case WM_CAPTURECHANGED: {
        ButtonState& state = stateOf(hwnd);
        if (state.tracking) {
            state.tracking = false;
            setPressed(hwnd, false);
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            stateOf(hwnd).spaceDown = true;
            setPressed(hwnd, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && stateOf(hwnd).spaceDown) {
            stateOf(hwnd).spaceDown = false;
            setPressed(hwnd, false);
            clicked(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
        stateOf(hwnd).focused = true;
        redraw(hwnd);
        return 0;
    case WM_KILLFOCUS: {
        ButtonState& state = stateOf(hwnd);
        state.focused = false;
        state.spaceDown = false;
        // A mouse press outlives the loss of focus, since the capture still decides how it ends; a
        // press by key is dropped.
        if (!state.tracking)
            state.pressed = false;
        redraw(hwnd);
        return 0;
    }
    case WM_ENABLE:
        redraw(hwnd);
        return 0;
    // The new text must be stored first, because the redraw reads it back with GetWindowText.
    case WM_SETTEXT: {
        LRESULT result = DefWindowProc(hwnd, msg, wParam, lParam);
        redraw(hwnd);
        return result;
    }
    // Tells the dialog code which button can be the default one; paintPushButton of a sibling asks
    // the same question.
    case WM_GETDLGCODE: {
        DWORD type = styleOf(hwnd) & BS_TYPEMASK;
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (isPushLike(hwnd))
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    }
    case BM_SETSTYLE: {
        // Replaces the type bits alone and keeps the other window style bits, such as visibility.
        // Type bits in wParam beyond the mask are ignored.
        DWORD style = (styleOf(hwnd) & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
        if (LOWORD(lParam))
            redraw(hwnd);
        return 0;
    }
    case BM_GETSTATE: {
        ButtonState& state = stateOf(hwnd);
        return (state.pressed ? BST_PUSHED : 0u) | (state.focused ? BST_FOCUS : 0u);
    }
    case BM_SETSTATE:
        setPressed(hwnd, wParam != 0);
        return 0;
    // Reports a click without showing a press; a disabled button stays silent.
    case BM_CLICK:
        if (IsWindowEnabled(hwnd))
            clicked(hwnd);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace platform::controls
