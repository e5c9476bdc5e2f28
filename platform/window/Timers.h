// Window timers. A periodic timer keeps its phase: its k-th tick is due at
// start + k * period on the platform clock. A timer that fell behind gives one
// WM_TIMER, never a pile of them, and only when the queue has nothing else.
#pragma once

#include "kernel/Types.h"

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

#define USER_TIMER_MINIMUM 0x0000000Au

// Arms (or re-arms, with a new phase) the timer (hWnd, nIDEvent). With a callback,
// DispatchMessage calls it instead of the window procedure. Only the window's own
// thread may set its timers.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
