// The dialog keys: Tab, Shift+Tab, Enter, Esc and the mnemonics of buttons. Space
// reaches the focused button, which clicks itself.
#include "window/src/DialogKeys.h"
#include "controls/ControlStyles.h"
#include "window/Dialog.h"
#include "window/Input.h"
#include "window/Window.h"
#include "window/src/Geometry.h"
#include "window/src/ThreadQueue.h"
#include "window/src/WindowObject.h"
#include "window/src/WindowTable.h"

#include <cctype>

using namespace platform::win;

namespace {

// Turns key presses in a dialog into focus moves, commands and button clicks. IsDialogMessage lets
// handleKey try each key press and itself translates and dispatches what is left, so after TRUE
// the caller must not dispatch the message again. dialogKeysFromDispatch leads boxes without a
// loop of their own to the same code. This flag, one per thread, makes it decline while
// IsDialogMessage is dispatching, or the two could call each other without end.
thread_local bool t_inDialogKeys = false;

void command(HWND dlg, int id, HWND control) {
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// The letter after the '&' of a control's text, in upper case, or 0.
UINT mnemonicOf(HWND control) {
    char text[128] = {};
    GetWindowText(control, text, sizeof text);
    // "&Oui" gives 'O'. In "A && &B" the doubled '&' is skipped as a literal one and 'B' is found.
    // A marked byte outside ASCII gives 0, which matches no key.
    for (const char* c = text; *c && c[1]; ++c) {
        if (*c != '&')
            continue;
        if (c[1] == '&') {
            ++c;
            continue;
        }
        unsigned char letter = static_cast<unsigned char>(c[1]);
        return letter < 0x80 ? static_cast<UINT>(std::toupper(letter)) : 0;
    }
    return 0;
}

// Alt+letter presses the button that letter marks; in a dialog whose focus takes no
// characters (a box), the letter alone does too.
bool handleMnemonic(HWND dlg, const MSG& msg, UINT code) {
    UINT key = static_cast<UINT>(msg.wParam);
    bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    // The key codes of letters and digits equal their upper-case ASCII values, so they compare
    // directly with mnemonicOf.
    if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')))
        return false;
    if (!alt && (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)))
        return false;
    for (HWND child = GetWindow(dlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child) || mnemonicOf(child) != key)
            continue;
        UINT childCode = static_cast<UINT>(SendMessage(child, WM_GETDLGCODE, 0, 0));
        // A label may carry the same letter as a button; it is passed over and the search goes on.
        if (!(childCode & DLGC_BUTTON))
            continue;
        // A disabled button still uses up the key, though it is not clicked.
        if (IsWindowEnabled(child)) {
            SetFocus(child);
            SendMessage(child, BM_CLICK, 0, 0);
        }
        return true;
    }
    return alt; // an Alt+letter that names nothing does nothing else either
}

bool handleKey(HWND dlg, const MSG& msg) {
    UINT code = static_cast<UINT>(
        SendMessage(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(const_cast<MSG*>(&msg))));
    if (code & DLGC_WANTMESSAGE)
        return false;
    switch (msg.wParam) {
    case VK_TAB: {
        if (code & DLGC_WANTTAB)
            return false;
        bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        HWND focus = GetFocus();
        // When the focus is outside the dialog, null makes the search start at the first stop, or
        // the last with Shift.
        HWND next = GetNextDlgTabItem(dlg, focus && IsChild(dlg, focus) ? focus : nullptr, back);
        if (next) {
            SetFocus(next);
            // Arriving by Tab selects the whole text, from 0 to -1, so that typing replaces it.
            if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                SendMessage(next, 0x00B1 /* EM_SETSEL */, 0, -1);
        }
        return true;
    }
    case VK_RETURN: {
        HWND focus = GetFocus();
        // A focused push button takes Enter ahead of the dialog's default button.
        if (focus && IsChild(dlg, focus) && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
            IsWindowEnabled(focus)) {
            command(dlg, GetDlgCtrlID(focus), focus);
            return true;
        }
        LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
        int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        HWND control = GetDlgItem(dlg, id);
        // A disabled default button only beeps. One that does not exist still sends its command,
        // with a null control.
        if (control && !IsWindowEnabled(control)) {
            MessageBeep(0);
            return true;
        }
        command(dlg, id, control);
        return true;
    }
    case VK_ESCAPE:
        command(dlg, IDCANCEL, GetDlgItem(dlg, IDCANCEL));
        return true;
    default:
        return handleMnemonic(dlg, msg, code);
    }
}

} // namespace

BOOL IsDialogMessage(HWND hDlg, LPMSG msg) {
    if (!msg || !hDlg || !msg->hwnd)
        return FALSE;
    if (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd))
        return FALSE;
    // A key used here returns before TranslateMessage, so this function makes no WM_CHAR from it.
    if (msg->message == WM_KEYDOWN && handleKey(hDlg, *msg))
        return TRUE;
    if (msg->message == WM_CHAR && (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 0x1B)) {
        UINT code = static_cast<UINT>(
            SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)));
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTTAB)))
            return TRUE; // the key already did its dialog work
    }
    TranslateMessage(msg);
    // Saved and put back, not just cleared, because a dispatched message may run a nested loop
    // that comes through here again.
    bool outer = t_inDialogKeys;
    t_inDialogKeys = true;
    DispatchMessage(msg);
    t_inDialogKeys = outer;
    return TRUE;
}

namespace platform::win {

bool dialogKeysFromDispatch(const MSG& msg) {
    if (t_inDialogKeys)
        return false;
    auto* w = ownWindow(msg.hwnd);
    if (!w)
        return false;
    WindowObject* top = topLevelOf(*w);
    if (!top->dialog || !top->dialog->keysFromDispatch)
        return false;
    MSG copy = msg;
    IsDialogMessage(top->handle, &copy);
    // True whichever way it went: IsDialogMessage dispatched the message if it was not a dialog
    // key.
    return true;
}

} // namespace platform::win
