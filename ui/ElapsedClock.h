// The elapsed clock of a firmware push: minutes and seconds in the dialog's clock
// control, and the two due messages at 7 and 17 minutes.
#pragma once

#include "kernel/Types.h"

class ElapsedClock {
public:
    // The clock control it writes into and the window its due messages go to, handed
    // over by the dialog as it opens.
    void AttachClock(HWND clockControl, HWND postTo);
    void StartClock();
    void StopClock();
    void RefreshClock();

    BYTE m_bUpdateDuePosted;
    int m_nSeconds;
    int m_nMinutes;
    BYTE m_bPrepDuePosted;
    HWND m_hClock;
    HWND m_hPostTo;
};

// Zero at program start; touched by the window thread alone.
extern ElapsedClock g_elapsedClock;

void CALLBACK ClockTimerProc(HWND window, UINT message, UINT_PTR timerId, DWORD time);
