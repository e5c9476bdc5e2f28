// Window events for assistive technology: the platform tells a hook what changed in a
// window (made, destroyed, shown, enabled, retitled, focused, activated, its image or
// selection changed), and programs may give a window the name, description or role it
// should be known by when its class alone cannot say (an owner-drawn button, a picture).
#pragma once

#include "kernel/Types.h"

#include <string>

#define EVENT_MIN 0x00000001u
#define EVENT_MAX 0x7FFFFFFFu
#define EVENT_SYSTEM_FOREGROUND 0x0003u
#define EVENT_OBJECT_CREATE 0x8000u
#define EVENT_OBJECT_DESTROY 0x8001u
#define EVENT_OBJECT_SHOW 0x8002u
#define EVENT_OBJECT_HIDE 0x8003u
#define EVENT_OBJECT_FOCUS 0x8005u
#define EVENT_OBJECT_STATECHANGE 0x800Au
#define EVENT_OBJECT_LOCATIONCHANGE 0x800Bu
#define EVENT_OBJECT_NAMECHANGE 0x800Cu
#define EVENT_OBJECT_DESCRIPTIONCHANGE 0x800Du
#define EVENT_OBJECT_VALUECHANGE 0x800Eu
#define EVENT_OBJECT_TEXTSELECTIONCHANGED 0x8014u

#define OBJID_WINDOW 0
#define OBJID_CLIENT (-4)
#define CHILDID_SELF 0

// Hooks run on the thread that raised the event, before the call that raised it returns.
#define WINEVENT_OUTOFCONTEXT 0x0000u
#define WINEVENT_INCONTEXT 0x0004u

// Roles a program may give a window; the others follow from its class and style.
#define ROLE_SYSTEM_ALERT 0x08
#define ROLE_SYSTEM_WINDOW 0x09
#define ROLE_SYSTEM_DIALOG 0x12
#define ROLE_SYSTEM_SEPARATOR 0x15
#define ROLE_SYSTEM_GRAPHIC 0x28
#define ROLE_SYSTEM_STATICTEXT 0x29
#define ROLE_SYSTEM_TEXT 0x2A
#define ROLE_SYSTEM_PUSHBUTTON 0x2B
#define ROLE_SYSTEM_ANIMATION 0x36

// What a program sets for a window: each set raises the matching change event.
using MSAAPROPID = int;
#define PROPID_ACC_NAME 1
#define PROPID_ACC_DESCRIPTION 2
#define PROPID_ACC_ROLE 3

struct HWINEVENTHOOK__;
using HWINEVENTHOOK = HWINEVENTHOOK__*;
using WINEVENTPROC = void (*)(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG idObject, LONG idChild,
                              DWORD idEventThread, DWORD dwmsEventTime);

// Every thread's events between eventMin and eventMax reach `proc` (process and thread
// filters are not kept: one process, every thread). Null when the arguments are wrong.
HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE hmodWinEventProc, WINEVENTPROC proc,
                              DWORD idProcess, DWORD idThread, DWORD dwFlags);
BOOL UnhookWinEvent(HWINEVENTHOOK hook);
void NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild);

// The name or description of a window (PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION); empty
// text takes the setting back. Only the window's own thread may set them.
BOOL SetHwndPropStr(HWND hwnd, DWORD idObject, DWORD idChild, MSAAPROPID idProp, LPCSTR str);
// The role of a window (PROPID_ACC_ROLE, a ROLE_SYSTEM_ value; 0 takes it back).
BOOL SetHwndProp(HWND hwnd, DWORD idObject, DWORD idChild, MSAAPROPID idProp, LONG value);

namespace platform {

// What a program set for a window, read on the window's thread.
struct AccessibleProps {
    std::string name;
    std::string description;
    LONG role = 0;
    bool hasName = false;
};
AccessibleProps accessibleProps(HWND hwnd);

} // namespace platform
