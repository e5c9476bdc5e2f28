// The elapsed clock: a 1 s timer on the clock control, counting minutes and seconds.
#include "ui/ElapsedClock.h"

#include "ui/DialogIds.h"
#include "ui/Framework.h"
#include "update/Messages.h"

#include <cstdio>

// Counts a run's minutes and seconds with a one-second timer on the clock control. StartClock
// zeroes the counts, ClockTimerProc advances them on each tick, and RefreshClock shows them and
// posts the due messages; StopClock hides the control and ends the ticks. They share
// g_elapsedClock, since a timer procedure is handed no object.
ElapsedClock g_elapsedClock;

namespace {

constexpr UINT_PTR CLOCK_TIMER = 1;
constexpr int PREPARATION_DUE_MINUTES = 7;
constexpr int UPDATE_DUE_MINUTES = 17;

CWnd* ClockControl() {
    CWnd* main = AfxGetApp()->GetMainWnd();
    return main ? main->GetDlgItem(IDC_CLOCK) : nullptr;
}

void PostToMainWindow(UINT message) {
    CWnd* main = AfxGetApp()->GetMainWnd();
    if (main)
        ::PostMessage(main->GetSafeHwnd(), message, 0, 0);
}

} // namespace

void ElapsedClock::StartClock() {
    if (CWnd* clock = ClockControl()) {
        clock->ShowWindow(SW_SHOW);
        ::SetTimer(clock->GetSafeHwnd(), CLOCK_TIMER, 1000, ClockTimerProc);
    }
    m_bUpdateDuePosted = 0;
    m_nSeconds = 0;
    m_nMinutes = 0;
    m_bPrepDuePosted = 0;
}

void ElapsedClock::StopClock() {
    if (CWnd* clock = ClockControl()) {
        clock->ShowWindow(SW_HIDE);
        ::KillTimer(clock->GetSafeHwnd(), CLOCK_TIMER);
    }
}

void ElapsedClock::RefreshClock() {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", m_nMinutes, m_nSeconds);
    if (CWnd* clock = ClockControl())
        clock->SetWindowText(text);
    // This holds on each tick from 07:00 on, so the flag limits it to one post per run.
    if (m_nMinutes >= PREPARATION_DUE_MINUTES && m_bPrepDuePosted == 0) {
        m_bPrepDuePosted = 1;
        PostToMainWindow(WM_CLOCK_PREP_DUE);
    }
    if (m_nMinutes >= UPDATE_DUE_MINUTES && m_bUpdateDuePosted == 0) {
        m_bUpdateDuePosted = 1;
        PostToMainWindow(WM_CLOCK_UPDATE_DUE);
    }
}

void CALLBACK ClockTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    // After 06:59 the seconds wrap to 0 before the refresh, so that tick shows 07:00 and posts the
    // preparation message.
    if (++g_elapsedClock.m_nSeconds == 60) {
        g_elapsedClock.m_nSeconds = 0;
        ++g_elapsedClock.m_nMinutes;
    }
    g_elapsedClock.RefreshClock();
}
