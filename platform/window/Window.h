// Windows: classes, creation, the parent/child tree, identifiers, texts, positions,
// visibility, enabling, focus, capture and destruction.
#pragma once

#include "draw/Resources.h"
#include "kernel/Types.h"
#include "window/Messages.h"

#include <string>

// Declares the constants, structures and calls with which code makes windows, walks their tree,
// and changes their text, position, state and focus. A class registered through WNDCLASS supplies
// the procedure, CreateWindowEx makes a window of that class, and the handle it returns is what
// the later calls take. Registration therefore has to come before creation. The names ending in A
// forward their arguments unchanged, so both spellings behave alike.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
// Two bits in one: WS_BORDER | WS_DLGFRAME, 0x00800000 + 0x00400000. A window with a plain border
// already gives a non-zero `style & WS_CAPTION`, so a test for a caption has to compare the result
// with the whole mask.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
// This bit and the next are used twice: 0x00020000 is also WS_MINIMIZEBOX and 0x00010000 is also
// WS_MAXIMIZEBOX. Which meaning holds depends on whether the style belongs to a control or to a
// window with a caption, so look at the kind of window before reading them.
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW                                                                                  \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u

// The lowest int value, which no sensible coordinate uses. The cast is needed because the literal
// is unsigned and the position parameters are int.
#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9

// The SWP_NO... flags switch parts of the call off. Passing 0 to SetWindowPos therefore moves,
// resizes and reorders the window at once.
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

#define GA_PARENT 1
#define GA_ROOT 2

#define ICON_SMALL 0
#define ICON_BIG 1

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u

// hbrBackground may hold a system colour index plus 1 in place of a brush handle, as the built-in
// dialog class does with COLOR_3DFACE + 1. The added 1 keeps colour index 0 apart from a null
// brush.
struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// The height stands before the width and y before x, the reverse of CreateWindowEx's parameters.
// Fill or read the fields by name, since a positional initialiser would swap them silently.
struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// Class names are compared without regard to case.
ATOM RegisterClass(const WNDCLASS* lpWndClass);
BOOL GetClassInfo(HINSTANCE hInstance, LPCSTR lpClassName, WNDCLASS* lpWndClass);
int GetClassName(HWND hWnd, LPSTR lpClassName, int nMaxCount);

// For a child window, hMenu carries its identifier. Positions of children are in
// the parent's client coordinates, of top-level windows in screen coordinates.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                    LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd);
// Worth asking again after a call that can run a window or dialog procedure, because that
// procedure may have destroyed the window.
BOOL IsWindow(HWND hWnd);

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
// Top-level windows of every thread, oldest first, until the callback returns FALSE.
BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);

HWND GetParent(HWND hWnd);
HWND GetAncestor(HWND hwnd, UINT gaFlags);
HWND GetWindow(HWND hWnd, UINT uCmd);
BOOL IsChild(HWND hWndParent, HWND hWnd);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
// LONG is narrower than a pointer on 64-bit systems, so procedures, handles and user pointers have
// to go through the Ptr forms; these two suit styles and identifiers.
LONG GetWindowLong(HWND hWnd, int nIndex);
LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong);

BOOL SetWindowText(HWND hWnd, LPCSTR lpString);
int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount);
// The length leaves out the terminating zero, so a buffer for GetWindowText needs one more byte.
int GetWindowTextLength(HWND hWnd);

BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);

HWND SetFocus(HWND hWnd);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hWnd);
HWND SetCapture(HWND hWnd);
HWND GetCapture();
BOOL ReleaseCapture();

// The same calls under their ANSI names; strings are UTF-8, the platform's code page.
inline BOOL SetWindowTextA(HWND h, LPCSTR text) {
    return SetWindowText(h, text);
}
inline int GetWindowTextA(HWND h, LPSTR text, int max) {
    return GetWindowText(h, text, max);
}
inline int GetWindowTextLengthA(HWND h) {
    return GetWindowTextLength(h);
}
inline LONG_PTR GetWindowLongPtrA(HWND h, int index) {
    return GetWindowLongPtr(h, index);
}
inline LONG_PTR SetWindowLongPtrA(HWND h, int index, LONG_PTR value) {
    return SetWindowLongPtr(h, index, value);
}
inline ATOM RegisterClassA(const WNDCLASS* wc) {
    return RegisterClass(wc);
}
inline HWND CreateWindowExA(DWORD exStyle, LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int w, int h,
                            HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
    return CreateWindowEx(exStyle, cls, name, style, x, y, w, h, parent, menu, inst, param);
}

namespace platform {

// The program file's name without folder and extension: the application's name.
std::string applicationName();

// Called on the creating thread right after a window gets its handle, before its
// first message: the framework attaches its window objects here.
using WindowCreationHook = void (*)(HWND);
// The hook is a bare function pointer and cannot carry captured state. Windows made before it is
// set are not reported to it later, so set it before creating the first one.
void setWindowCreationHook(WindowCreationHook hook);

} // namespace platform
