// Worker runs on the window thread: start one reader call on a worker thread, then wait
// in a loop of our own that blocks until the next message, takes the result and the
// clock's due messages for itself, and dispatches everything else, so the window
// repaints, the picture and the clock run, and during a probe "Quitter" still works.
#include "kernel/Kernel.h"
#include "ui/ElapsedClock.h"
#include "ui/UpdaterDlg.h"
#include "ui/WorkerThreads.h"
#include "update/Messages.h"

namespace {

constexpr std::uintptr_t THREAD_START_FAILED = static_cast<std::uintptr_t>(-1);
constexpr UINT_PTR PAUSE_TIMER = 0x4B41;
constexpr UINT_PTR READER_CALL_TIMER = 0x4B42;
// A probe's calls are bounded by the library's own waits; this only keeps a library that
// hangs from holding the exit forever.
constexpr UINT READER_CALL_WAIT_MS = 20000;

// Which reminder a wait gives: 1 after the preparation push, 2 after a version push.
int ReminderOfPhase(int phase) {
    if (phase == PROBE_AFTER_PREPARATION)
        return 1;
    if (phase == PROBE_AFTER_300 || phase == PROBE_AFTER_210)
        return 2;
    return 0;
}

void CALLBACK PauseTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (auto* dialog = dynamic_cast<CUpdaterDlg*>(AfxGetApp()->GetMainWnd()))
        dialog->EndPause();
}

void CALLBACK ReaderCallTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (auto* dialog = dynamic_cast<CUpdaterDlg*>(AfxGetApp()->GetMainWnd()))
        dialog->GiveUpReaderCall();
}

} // namespace

bool CUpdaterDlg::TakeWaitMessage(UINT message, LPARAM lParam) {
    if (message == m_nWaitResultMessage && m_nWaitResultMessage != 0) {
        m_waitResult = LOWORD(lParam);
        m_bWaiting = FALSE;
        return true;
    }
    if (message == WM_CLOCK_PREP_DUE) {
        if (ReminderOfPhase(m_nWaitPhase) == 1)
            GiveReminder(1);
        return true;
    }
    if (message == WM_CLOCK_UPDATE_DUE) {
        if (ReminderOfPhase(m_nWaitPhase) == 2)
            GiveReminder(2);
        return true;
    }
    return false;
}

void CUpdaterDlg::PumpUntil(const BOOL& busy) {
    MSG msg;
    for (;;) {
        if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The queue is drained: leave once the awaited event came, else sleep until
            // the next message.
            if (!busy)
                return;
            ::WaitMessage();
            continue;
        }
        if (!TakeWaitMessage(msg.message, msg.lParam))
            ::DispatchMessage(&msg);
    }
}

ReaderResult CUpdaterDlg::WaitForResult(UINT resultMessage, int phase) {
    m_nWaitResultMessage = resultMessage;
    m_nWaitPhase = phase;
    m_waitResult = READER_THREAD_FAILED;
    PumpUntil(m_bWaiting);
    m_nWaitResultMessage = 0;
    return m_waitResult;
}

ReaderResult CUpdaterDlg::RunProbe(ProbeMode mode) {
    SetButtonStates(false, true, false);
    m_bWaiting = TRUE;
    ReaderResult result = READER_THREAD_FAILED;
    if (_beginthread(ProbeReaderThread, 0, nullptr) == THREAD_START_FAILED)
        m_bWaiting = FALSE;
    else
        result = WaitForResult(WM_PROBE_DONE, mode);
    SetButtonStates(true, true, true);
    return result;
}

ReaderResult CUpdaterDlg::RunPush(FirmwareTarget target) {
    SetButtonStates(false, false, false);
    m_bWaiting = TRUE;
    // The worker reads the target before it posts, and the wait lasts until the post.
    FirmwareTarget pushed = target;
    ReaderResult result = READER_THREAD_FAILED;
    if (_beginthread(PushFirmwareThread, 0, &pushed) == THREAD_START_FAILED) {
        m_bWaiting = FALSE;
    } else {
        g_elapsedClock.StartClock();
        result = WaitForResult(WM_PUSH_DONE, target);
    }
    SetButtonStates(true, true, true);
    return result;
}

void CUpdaterDlg::GiveReminder(int number) {
    ::Beep(440, 200);
    _beginthread(ShowReminderThread, 0, reinterpret_cast<void*>(static_cast<std::intptr_t>(number)));
    LogText(ReminderLogText(number));
}

void CUpdaterDlg::KeepAlive(DWORD milliseconds) {
    // As during a probe: only "Quitter" takes clicks, and the wait's reminder still comes.
    SetButtonStates(false, true, false);
    m_bPausing = TRUE;
    ::SetTimer(GetSafeHwnd(), PAUSE_TIMER, milliseconds, PauseTimerProc);
    PumpUntil(m_bPausing);
    ::KillTimer(GetSafeHwnd(), PAUSE_TIMER);
}

void CUpdaterDlg::EndPause() {
    m_bPausing = FALSE;
}

void CUpdaterDlg::FinishReaderCall() {
    // A push is not waited for: its call lasts many minutes, and "Quitter" is off meanwhile.
    if (!m_bWaiting || m_nWaitResultMessage != WM_PROBE_DONE)
        return;
    SetButtonStates(false, false, false);
    ::SetTimer(GetSafeHwnd(), READER_CALL_TIMER, READER_CALL_WAIT_MS, ReaderCallTimerProc);
    PumpUntil(m_bWaiting);
    ::KillTimer(GetSafeHwnd(), READER_CALL_TIMER);
}

void CUpdaterDlg::GiveUpReaderCall() {
    m_bWaiting = FALSE;
}

void CUpdaterDlg::StopClock() {
    g_elapsedClock.StopClock();
}

LRESULT CUpdaterDlg::OnWaitMessageElsewhere(UINT message, LPARAM lParam) {
    // Another loop (the quit confirmation's, during a probe) took one of the wait's
    // messages: it still belongs to the wait. Outside a wait it is ignored.
    if (m_nWaitResultMessage != 0 || m_bPausing)
        TakeWaitMessage(message, lParam);
    return 0;
}

LRESULT CUpdaterDlg::OnProbeDone(WPARAM, LPARAM lParam) {
    return OnWaitMessageElsewhere(WM_PROBE_DONE, lParam);
}
LRESULT CUpdaterDlg::OnPushDone(WPARAM, LPARAM lParam) {
    return OnWaitMessageElsewhere(WM_PUSH_DONE, lParam);
}
LRESULT CUpdaterDlg::OnPrepDue(WPARAM, LPARAM lParam) {
    return OnWaitMessageElsewhere(WM_CLOCK_PREP_DUE, lParam);
}
LRESULT CUpdaterDlg::OnUpdateDue(WPARAM, LPARAM lParam) {
    return OnWaitMessageElsewhere(WM_CLOCK_UPDATE_DUE, lParam);
}
