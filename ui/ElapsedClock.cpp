// The elapsed clock: a 1 s timer on the clock control, counting minutes and seconds.
#include "ui/ElapsedClock.h"

#include "ui/DialogIds.h"
#include "ui/Framework.h"
#include "update/Messages.h"

#include <cstdio>

// Counts minutes and seconds from a one-second timer on the clock control and posts a due message
// when either of two minute limits is reached. Each tick advances the counters in g_elapsedClock,
// then has RefreshClock write them and test the limits. AttachClock must come before StartClock:
// without a control no timer is set, so neither ticks nor due messages follow.
ElapsedClock g_elapsedClock;

namespace {

constexpr UINT_PTR CLOCK_TIMER = 1;
constexpr int PREPARATION_DUE_MINUTES = 7;
constexpr int UPDATE_DUE_MINUTES = 17;

} // namespace

void ElapsedClock::AttachClock(HWND clockControl, HWND postTo) {
    m_hClock = clockControl;
    m_hPostTo = postTo;
}

void ElapsedClock::StartClock() {
    if (m_hClock) {
        ::ShowWindow(m_hClock, SW_SHOW);
        ::SetTimer(m_hClock, CLOCK_TIMER, 1000, ClockTimerProc);
    }
    m_bUpdateDuePosted = 0;
    m_nSeconds = 0;
    m_nMinutes = 0;
    m_bPrepDuePosted = 0;
}

void ElapsedClock::StopClock() {
    if (m_hClock) {
        ::ShowWindow(m_hClock, SW_HIDE);
        ::KillTimer(m_hClock, CLOCK_TIMER);
    }
}

void ElapsedClock::RefreshClock() {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", m_nMinutes, m_nSeconds);
    if (m_hClock)
        ::SetWindowTextA(m_hClock, text);
    // The flag keeps this to one post per start: the test first holds at 07:00 and would hold
    // again at 07:01.
    if (m_nMinutes >= PREPARATION_DUE_MINUTES && m_bPrepDuePosted == 0) {
        m_bPrepDuePosted = 1;
        ::PostMessage(m_hPostTo, WM_CLOCK_PREP_DUE, 0, 0);
    }
    if (m_nMinutes >= UPDATE_DUE_MINUTES && m_bUpdateDuePosted == 0) {
        m_bUpdateDuePosted = 1;
        ::PostMessage(m_hPostTo, WM_CLOCK_UPDATE_DUE, 0, 0);
    }
}

void CALLBACK ClockTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (++g_elapsedClock.m_nSeconds == 60) {
        g_elapsedClock.m_nSeconds = 0;
        ++g_elapsedClock.m_nMinutes;
    }
    g_elapsedClock.RefreshClock();
}
