// The elapsed clock of a firmware push: minutes and seconds in the dialog's clock
// control, and the two due messages at 7 and 17 minutes.
#pragma once

#include "kernel/Types.h"

class ElapsedClock {
public:
    void StartClock();
    void StopClock();
    void RefreshClock();

    BYTE m_bUpdateDuePosted;
    int m_nSeconds;
    int m_nMinutes;
    BYTE m_bPrepDuePosted;
};

// Zero at program start; touched by the window thread alone.
extern ElapsedClock g_elapsedClock;

void CALLBACK ClockTimerProc(HWND window, UINT message, UINT_PTR timerId, DWORD time);
