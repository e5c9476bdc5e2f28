// Sleeping and the tick count, both on the one replaceable clock (Clock.h): under a
// test's ManualClock, Sleep returns when the test has advanced the clock far enough.
#pragma once

#include "kernel/Types.h"

// Sleep(0) only yields; Sleep(INFINITE) never returns.
void Sleep(DWORD dwMilliseconds);
// Milliseconds since the clock started, wrapping at 2^32.
DWORD GetTickCount();
