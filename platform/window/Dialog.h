// Dialog boxes: built from templates, run modally or not, and the dialog keys.
#pragma once

#include "kernel/Types.h"
#include "window/DialogTemplate.h"
#include "window/Messages.h"

#include <optional>
#include <string>

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define DS_ABSALIGN 0x01u
#define DS_SYSMODAL 0x02u
#define DS_3DLOOK 0x04u
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_SETFOREGROUND 0x200u
#define DS_CENTER 0x0800u

#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

#define DLGC_WANTARROWS 0x0001u
#define DLGC_WANTTAB 0x0002u
#define DLGC_WANTALLKEYS 0x0004u
#define DLGC_WANTMESSAGE 0x0004u
#define DLGC_HASSETSEL 0x0008u
#define DLGC_DEFPUSHBUTTON 0x0010u
#define DLGC_UNDEFPUSHBUTTON 0x0020u
#define DLGC_RADIOBUTTON 0x0040u
#define DLGC_WANTCHARS 0x0080u
#define DLGC_STATIC 0x0100u
#define DLGC_BUTTON 0x2000u

// The class of dialog windows.
#define WC_DIALOG (MAKEINTRESOURCE(0x8002))

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Templates are resources of the program, found by name or by integer identifier.
HWND CreateDialogParam(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                       LPARAM dwInitParam);
// Runs the dialog's own loop with the owner disabled, until EndDialog.
INT_PTR DialogBoxParam(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                       LPARAM dwInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT DefDlgProc(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);

// Tab, Shift+Tab, Enter, Esc (and Space through the focused button) for the dialog.
// Only loops that call it get dialog keys.
BOOL IsDialogMessage(HWND hDlg, LPMSG lpMsg);
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
UINT GetDlgItemText(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);

// Dialog units to pixels with the dialog's font.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
LONG GetDialogBaseUnits();

// The same calls under their ANSI names; strings are UTF-8, the platform's code page.
inline BOOL SetDlgItemTextA(HWND h, int id, LPCSTR text) {
    return SetDlgItemText(h, id, text);
}
inline UINT GetDlgItemTextA(HWND h, int id, LPSTR text, int max) {
    return GetDlgItemText(h, id, text, max);
}
inline LRESULT SendDlgItemMessageA(HWND h, int id, UINT m, WPARAM w, LPARAM l) {
    return SendDlgItemMessage(h, id, m, w, l);
}
inline BOOL IsDialogMessageA(HWND h, LPMSG msg) {
    return IsDialogMessage(h, msg);
}

namespace platform {

// Makes a dialog from a parsed template (hidden until the template says visible).
HWND createDialog(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM param);
// The modal loop of a dialog already made: disables the owner, runs until EndDialog,
// enables the owner, destroys the dialog and returns its result.
INT_PTR runModal(HWND dialog, HWND owner);

// The template text of a dialog resource, or nothing.
std::optional<std::string> findDialogResource(HINSTANCE instance, LPCSTR name);
// Adds a dialog template to the program's resources (the build does this for the
// program's own templates; tests may add theirs).
void addDialogResource(int id, std::string text);

} // namespace platform
