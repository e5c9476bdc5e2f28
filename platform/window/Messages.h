// Window messages and the thread message queue: posting, peeking, waiting and
// dispatching. Each thread has one queue, made on first use.
#pragma once

#include "kernel/Types.h"

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_CANCELMODE 0x001Fu
#define WM_ICONERASEBKGND 0x0027u
#define WM_NEXTDLGCTL 0x0028u
#define WM_DRAWITEM 0x002Bu
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_QUERYDRAGICON 0x0037u
#define WM_GETICON 0x007Fu
#define WM_SETICON 0x0080u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_NCPAINT 0x0085u
#define WM_GETDLGCODE 0x0087u
#define WM_KEYFIRST 0x0100u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_KEYLAST 0x0109u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORBTN 0x0135u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSTATIC 0x0138u
#define WM_MOUSEFIRST 0x0200u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_MOUSEWHEEL 0x020Au
#define WM_MOUSELAST 0x020Eu
#define WM_CAPTURECHANGED 0x0215u
#define WM_COPY 0x0301u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

#define SC_CLOSE 0xF060u

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Posting never blocks and never drops a message; any thread may post.
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);

// Order of retrieval: posted messages, then input, then the quit request, then
// WM_PAINT, then WM_TIMER.
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Blocks until a message can be retrieved; returns 0 for WM_QUIT, -1 for a bad window.
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Blocks until something can be retrieved from the queue.
BOOL WaitMessage();
LRESULT DispatchMessage(const MSG* lpMsg);
BOOL TranslateMessage(const MSG* lpMsg);

// Calls the window's procedure; from another thread, the owning thread runs the call
// the next time it looks at its queue, and the caller waits.
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

DWORD GetMessageTime();

// The same calls under their ANSI names; strings are UTF-8, the platform's code page.
inline BOOL PostMessageA(HWND h, UINT m, WPARAM w, LPARAM l) {
    return PostMessage(h, m, w, l);
}
inline LRESULT SendMessageA(HWND h, UINT m, WPARAM w, LPARAM l) {
    return SendMessage(h, m, w, l);
}
inline BOOL PeekMessageA(LPMSG msg, HWND h, UINT first, UINT last, UINT remove) {
    return PeekMessage(msg, h, first, last, remove);
}
inline BOOL GetMessageA(LPMSG msg, HWND h, UINT first, UINT last) {
    return GetMessage(msg, h, first, last);
}
inline LRESULT DispatchMessageA(const MSG* msg) {
    return DispatchMessage(msg);
}
inline LRESULT DefWindowProcA(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProc(h, m, w, l);
}
inline LRESULT CallWindowProcA(WNDPROC p, HWND h, UINT m, WPARAM w, LPARAM l) {
    return CallWindowProc(p, h, m, w, l);
}
