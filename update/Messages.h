// The window messages of the update procedure, all posted to the main window.
#pragma once

#include "kernel/Types.h"

constexpr UINT WM_USER_BASE = 0x0400;                   // WM_USER
constexpr UINT WM_PROBE_DONE = WM_USER_BASE + 10;       // lParam: ReaderResult
constexpr UINT WM_PUSH_DONE = WM_USER_BASE + 11;        // lParam: ReaderResult
constexpr UINT WM_CLOCK_PREP_DUE = WM_USER_BASE + 12;   // 7 minutes since the clock started
constexpr UINT WM_CLOCK_UPDATE_DUE = WM_USER_BASE + 13; // 17 minutes since the clock started
constexpr UINT WM_BLINK_TICK = WM_USER_BASE + 14;       // the start button's blink
constexpr UINT WM_SLEEP_LOCK_DONE = WM_USER_BASE + 15;  // the sleep lock was asked for
