// Message boxes: a text, an icon and buttons, sized to the text, run modally.
#pragma once

#include "kernel/Types.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR 0x00000010u
#define MB_ICONSTOP 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION 0x00000040u
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// Lines break at \n and wrap at a readable width. Without a title the box shows the
// application's name. The owner (its top-level window) is disabled while the box is
// open. Called on a thread that has no window of its own while the window thread
// shows windows, the box is shown by the window thread, without owner, and the
// calling thread waits for the answer.
int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// The same calls under their ANSI names; strings are UTF-8, the platform's code page.
inline int MessageBoxA(HWND h, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBox(h, text, caption, type);
}

namespace platform {

// The window class of message boxes, so the automation can tell them apart.
constexpr const char* kMessageBoxClass = "#32770";
// Identifies a message box window and tells its style, or returns false.
bool messageBoxStyle(HWND box, UINT& type);
// The icon kind drawn at (x, y) of a window's pixels; used by boxes.
void paintMessageBoxIcon(HWND window, UINT iconKind);

} // namespace platform
