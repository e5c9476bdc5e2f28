// The main dialog: five step indicators, the log pane, the elapsed clock, the animated
// picture and the three buttons; and the window side of the update procedure.
#pragma once

#include "ui/AnimStripCtrl.h"
#include "ui/DialogIds.h"
#include "ui/Framework.h"
#include "update/UpdaterProcedure.h"

class CUpdaterDlg : public CDialog, public CUpdaterProcedure {
public:
    explicit CUpdaterDlg(CWnd* pParent = nullptr);
    virtual ~CUpdaterDlg();

    enum { IDD = IDD_UPDATER_DIALOG };

    // Window operations the procedure uses.
    void SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) override;
    void SetStepState(int controlId, StepState state) override;
    void SelectAnimation(AnimationPhase phase) override;
    void LogText(const char* text) override;
    int ShowBox(const char* text, const char* title, UINT type) override;
    void HoldBlink() override;
    void ResumeBlink() override;
    void KeepAlive(DWORD milliseconds) override;

    // Worker runs.
    ReaderResult RunProbe(ProbeMode mode) override;
    ReaderResult RunPush(FirmwareTarget target) override;
    void StopClock() override;
    void EndPause();
    void GiveUpReaderCall();

    // Commands.
    void OnStartButton();
    void OnReturnButton();
    void ConfirmQuit() { CUpdaterProcedure::ConfirmQuit(); }
    LRESULT OnBlinkTick(WPARAM wParam, LPARAM lParam);

    CWnd* GetLogPane();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void FinishReaderCall() override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnClose();
    afx_msg LRESULT OnProbeDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPushDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPrepDue(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateDue(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void LoadFaces(LPCSTR normal, LPCSTR pressed, LPCSTR focused, LPCSTR disabled, bool restyle = true);
    bool TakeWaitMessage(UINT message, LPARAM lParam);
    void PumpUntil(const BOOL& busy);
    ReaderResult WaitForResult(UINT resultMessage, int phase);
    void GiveReminder(int number);
    LRESULT OnWaitMessageElsewhere(UINT message, LPARAM lParam);

public:
    CBitmap m_bmpStepDone;
    CBitmap m_bmpStepPending;
    CBitmap m_bmpStepActive;
    HICON m_hIcon;
    CAnimStripCtrl m_animStrip;
    int m_nBlinkPhase;
    BYTE m_bStartEnabled;
    CBitmapButton m_btnStart;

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

void CALLBACK BlinkTimerProc(HWND window, UINT message, UINT_PTR timerId, DWORD time);
