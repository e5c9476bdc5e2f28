// The main dialog: five step indicators, the log pane, the elapsed clock, the animated
// picture and the three buttons. It owns the update procedure and is the window the
// procedure runs in, unless a run without a person puts another window in front of it.
#pragma once

#include "ui/AnimStripCtrl.h"
#include "ui/DialogDriver.h"
#include "ui/DialogIds.h"
#include "ui/Framework.h"
#include "update/UpdaterProcedure.h"
#include "update/UpdaterWindow.h"

struct CWorkerStart;

class CUpdaterDlg : public CDialog, public IUpdaterWindow {
public:
    // `pWindow`: the window the procedure talks to instead of this dialog; `pRecord`: the
    // record of its runs; `pDriver`: what drives the dialog in place of a person.
    explicit CUpdaterDlg(IUpdaterWindow* pWindow = nullptr, IRunRecord* pRecord = nullptr,
                         IDialogDriver* pDriver = nullptr);
    virtual ~CUpdaterDlg();

    enum { IDD = IDD_UPDATER_DIALOG };

    // The update procedure, run from the two commands.
    void RunUpdate(FirmwareTarget target);

    // Window operations the procedure uses.
    void SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) override;
    void SetStepState(int controlId, StepState state) override;
    void SelectAnimation(AnimationPhase phase) override;
    void LogText(const char* text) override;
    int ShowBox(const char* text, const char* title, UINT type) override;
    bool IsUnattended() const override { return false; }
    void HoldBlink() override;
    void ResumeBlink() override;
    void KeepAlive(DWORD milliseconds) override;
    // Ends the process with exit code 0.
    [[noreturn]] void EndProcess() override;

    // Worker runs.
    ReaderResult RunProbe(ProbeMode mode) override;
    ReaderResult RunPush(FirmwareTarget target) override;
    const char* TakeSleepLock() override;
    void StopClock() override;
    void FinishReaderCall() override;

    // Commands.
    void OnStartButton();
    void OnReturnButton();
    void ConfirmQuit();
    LRESULT OnBlinkTick(WPARAM wParam, LPARAM lParam);

    CWnd* GetLogPane();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnProbeDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPushDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSleepLockDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPrepDue(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateDue(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // The window the procedure runs in: this dialog, or the one in front of it.
    IUpdaterWindow& Window() { return m_pWindow ? *m_pWindow : *this; }
    // What a worker is handed: this dialog's handle to post to, and who answers its boxes.
    CWorkerStart StartOfWorker();
    void LoadFaces(LPCSTR normal, LPCSTR pressed, LPCSTR focused, LPCSTR disabled, bool restyle = true);
    // Names, roles and descriptions for the controls whose window text does not tell them.
    void NameControlsForScreenReaders();
    bool MoveFocusOnTab(const MSG& msg);
    void PumpUntil(const BOOL& busy);
    ReaderResult WaitForResult(UINT resultMessage, int phase);
    // A worker's result, whichever message loop dispatched it.
    void TakeResult(UINT message, LPARAM lParam);
    // A due message of the clock: the reminder, if the wait in progress gives it.
    void TakeDue(int reminder);
    void GiveReminder(int number);

    IUpdaterWindow* m_pWindow;
    IDialogDriver* m_pDriver;

public:
    CBitmap m_bmpStepDone;
    CBitmap m_bmpStepPending;
    CBitmap m_bmpStepActive;
    HICON m_hIcon;
    CAnimStripCtrl m_animStrip;
    int m_nBlinkPhase;
    BYTE m_bStartEnabled;
    CBitmapButton m_btnStart;
    // The procedure the two commands run; it holds m_bGalssReplaced.
    CUpdaterProcedure m_procedure;

private:
    // The wait in progress: its result message (0 when none), its phase, its result.
    BOOL m_bWaiting = FALSE;
    UINT m_nWaitResultMessage = 0;
    int m_nWaitPhase = PROBE_DETECTION;
    ReaderResult m_waitResult = 0;
    BOOL m_bPausing = FALSE;
};

// Appends to an edit control and scrolls to its end.
void AppendLog(CWnd* logPane, const char* text);

// Posts the blink tick to the dialog of the start button whose timer it is.
void CALLBACK BlinkTimerProc(HWND window, UINT message, UINT_PTR timerId, DWORD time);
