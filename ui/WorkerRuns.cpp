// Worker runs on the window thread: start one reader call on a worker thread, handing it
// this dialog's handle, then wait in a loop of our own that blocks until the next
// message and dispatches every one, so the window repaints, the picture and the clock
// run, and during a probe "Quitter" still works. The worker's result and the clock's
// due messages come to the dialog's handlers, whichever loop dispatched them (a box's
// too); the handlers record them, and the loop only looks at the flag.
#include "kernel/Kernel.h"
#include "ui/ElapsedClock.h"
#include "ui/UpdaterDlg.h"
#include "ui/WorkerThreads.h"
#include "update/Messages.h"
#include "update/SleepLock.h"
#include "window/Dialog.h"
#include "window/Input.h"

#include <memory>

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

} // namespace

CWorkerStart CUpdaterDlg::StartOfWorker() {
    CWorkerStart start;
    start.m_hPostTo = GetSafeHwnd();
    start.m_pAnswerer = Window().IsUnattended() ? &Window() : nullptr;
    return start;
}

void CUpdaterDlg::TakeResult(UINT message, LPARAM lParam) {
    // Outside a wait, and for the other run's message, it is ignored.
    if (message == m_nWaitResultMessage && m_nWaitResultMessage != 0) {
        m_waitResult = LOWORD(lParam);
        m_bWaiting = FALSE;
    }
}

void CUpdaterDlg::TakeDue(int reminder) {
    // Outside a wait or a pause it is dropped, as is the reminder the wait does not give.
    if ((m_nWaitResultMessage != 0 || m_bPausing) && ReminderOfPhase(m_nWaitPhase) == reminder)
        GiveReminder(reminder);
}

// The wait takes no dialog keys (Enter and Esc would end the dialog under the
// procedure), but Tab and Shift+Tab still move the focus, so that "Quitter" can be
// reached from the keyboard during a probe and pressed with Space.
bool CUpdaterDlg::MoveFocusOnTab(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB)
        return false;
    if (msg.hwnd != m_hWnd && !::IsChild(m_hWnd, msg.hwnd))
        return false;
    const bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (HWND next = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), back))
        ::SetFocus(next);
    return true;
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
        if (!MoveFocusOnTab(msg))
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
    Window().SetButtonStates(false, true, false);
    m_bWaiting = TRUE;
    // The worker posts before it lets go of `start`, and the wait lasts until the post.
    CWorkerStart start = StartOfWorker();
    ReaderResult result = READER_THREAD_FAILED;
    if (_beginthread(ProbeReaderThread, 0, &start) == THREAD_START_FAILED)
        m_bWaiting = FALSE;
    else
        result = WaitForResult(WM_PROBE_DONE, mode);
    Window().SetButtonStates(true, true, true);
    return result;
}

ReaderResult CUpdaterDlg::RunPush(FirmwareTarget target) {
    Window().SetButtonStates(false, false, false);
    m_bWaiting = TRUE;
    // The worker reads the target before it posts, and the wait lasts until the post.
    CWorkerStart start = StartOfWorker();
    start.m_target = target;
    ReaderResult result = READER_THREAD_FAILED;
    if (_beginthread(PushFirmwareThread, 0, &start) == THREAD_START_FAILED) {
        m_bWaiting = FALSE;
    } else {
        g_elapsedClock.StartClock();
        result = WaitForResult(WM_PUSH_DONE, target);
    }
    Window().SetButtonStates(true, true, true);
    return result;
}

const char* CUpdaterDlg::TakeSleepLock() {
    // The exchange with the session manager may last up to its bound (a hung system
    // bus): on a worker, so that the window goes on painting meanwhile.
    Window().SetButtonStates(false, false, false);
    m_bWaiting = TRUE;
    CWorkerStart start = StartOfWorker();
    if (_beginthread(SleepLockThread, 0, &start) == THREAD_START_FAILED) {
        m_bWaiting = FALSE;
        start.m_pszWarning = HoldSleepLock();
    } else {
        WaitForResult(WM_SLEEP_LOCK_DONE, 0);
    }
    return start.m_pszWarning;
}

void CUpdaterDlg::GiveReminder(int number) {
    ::Beep(440, 200);
    // The box's thread may start after this wait has ended: it owns what it is handed.
    auto start = std::make_unique<CWorkerStart>(StartOfWorker());
    start->m_nReminder = number;
    if (_beginthread(ShowReminderThread, 0, start.get()) != THREAD_START_FAILED)
        start.release();
    Window().LogText(ReminderLogText(number));
}

void CUpdaterDlg::KeepAlive(DWORD milliseconds) {
    // As during a probe: only "Quitter" takes clicks, and the wait's reminder still comes.
    Window().SetButtonStates(false, true, false);
    m_bPausing = TRUE;
    ::SetTimer(GetSafeHwnd(), PAUSE_TIMER, milliseconds, nullptr);
    PumpUntil(m_bPausing);
    ::KillTimer(GetSafeHwnd(), PAUSE_TIMER);
}

void CUpdaterDlg::FinishReaderCall() {
    // A push is not waited for: its call lasts many minutes, and "Quitter" is off meanwhile.
    if (!m_bWaiting || m_nWaitResultMessage != WM_PROBE_DONE)
        return;
    Window().SetButtonStates(false, false, false);
    ::SetTimer(GetSafeHwnd(), READER_CALL_TIMER, READER_CALL_WAIT_MS, nullptr);
    PumpUntil(m_bWaiting);
    ::KillTimer(GetSafeHwnd(), READER_CALL_TIMER);
}

void CUpdaterDlg::OnTimer(UINT_PTR nIDEvent) {
    // The pause is over; or a probe's call, at the exit, has had its time.
    if (nIDEvent == PAUSE_TIMER)
        m_bPausing = FALSE;
    else if (nIDEvent == READER_CALL_TIMER)
        m_bWaiting = FALSE;
    else
        CDialog::OnTimer(nIDEvent);
}

void CUpdaterDlg::StopClock() {
    g_elapsedClock.StopClock();
}

LRESULT CUpdaterDlg::OnProbeDone(WPARAM, LPARAM lParam) {
    TakeResult(WM_PROBE_DONE, lParam);
    return 0;
}
LRESULT CUpdaterDlg::OnPushDone(WPARAM, LPARAM lParam) {
    TakeResult(WM_PUSH_DONE, lParam);
    return 0;
}
LRESULT CUpdaterDlg::OnSleepLockDone(WPARAM, LPARAM lParam) {
    TakeResult(WM_SLEEP_LOCK_DONE, lParam);
    return 0;
}
LRESULT CUpdaterDlg::OnPrepDue(WPARAM, LPARAM) {
    TakeDue(1);
    return 0;
}
LRESULT CUpdaterDlg::OnUpdateDue(WPARAM, LPARAM) {
    TakeDue(2);
    return 0;
}
