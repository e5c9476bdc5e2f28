// A run of the main dialog without a person: the dialog shows as it always does (headless
// unless a technician asked to watch), the procedure's window work goes on to it, and
// every box is printed on standard output and answered with its default button instead
// of being shown. The unattended run and the survey are such runs.
#pragma once

#include "ui/UpdaterDlg.h"

#include <mutex>
#include <string>

class CConsoleRun : public IUpdaterWindow, public IRunRecord, public IDialogDriver {
public:
    CConsoleRun();

    CUpdaterDlg& Dialog() { return m_dialog; }
    CUpdaterProcedure& Procedure() { return m_dialog.m_procedure; }

    // The window's work, done by the dialog.
    ReaderResult RunProbe(ProbeMode mode) override { return m_dialog.RunProbe(mode); }
    ReaderResult RunPush(FirmwareTarget target) override { return m_dialog.RunPush(target); }
    const char* TakeSleepLock() override { return m_dialog.TakeSleepLock(); }
    void KeepAlive(DWORD milliseconds) override { m_dialog.KeepAlive(milliseconds); }
    void FinishReaderCall() override { m_dialog.FinishReaderCall(); }
    void StopClock() override { m_dialog.StopClock(); }
    void LogText(const char* text) override { m_dialog.LogText(text); }
    void SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) override {
        m_dialog.SetButtonStates(startEnabled, quitEnabled, returnEnabled);
    }
    void SetStepState(int controlId, StepState state) override { m_dialog.SetStepState(controlId, state); }
    void SelectAnimation(AnimationPhase phase) override { m_dialog.SelectAnimation(phase); }
    void HoldBlink() override { m_dialog.HoldBlink(); }
    void ResumeBlink() override { m_dialog.ResumeBlink(); }

    // Any thread: the box is printed and answered, never shown.
    int ShowBox(const char* text, const char* title, UINT type) override;
    bool IsUnattended() const override { return true; }

    // The record is the run's own to keep, if it keeps one.
    void NoteProcedureStarted(FirmwareTarget) override {}
    void NoteReaderFound(bool) override {}
    void NoteOutcome(RunOutcome, ReaderResult) override {}
    void NoteRunEnded(const ReaderSelfReport&, const ReaderSelfReport&) override {}

protected:
    // One line of standard output.
    static void PrintLine(const std::string& line);
    // A box as it was printed, under m_mutex.
    virtual void NoteBox(const std::string& /*title*/, const char* /*text*/, const char* /*answer*/) {}

    std::mutex m_mutex; // boxes may come from workers
    CUpdaterDlg m_dialog;
};
