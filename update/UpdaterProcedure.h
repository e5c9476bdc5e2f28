// The update procedure and the care of the GALSS installation, as operations of the
// main dialog. The dialog (CUpdaterDlg) derives from this class and supplies the window
// side through the virtual operations below; the procedure itself knows no window, so
// it can also run against a stand-in dialog.
#pragma once

#include "galss/ReaderService.h"
#include "kernel/Types.h"
#include "update/FirmwareTarget.h"
#include "update/ProgressIds.h"
#include "update/ReaderSelfReport.h"
#include "update/RunOutcome.h"

#include <string>

class CUpdaterProcedure {
public:
    CUpdaterProcedure() = default;
    virtual ~CUpdaterProcedure();
    CUpdaterProcedure(const CUpdaterProcedure&) = delete;
    CUpdaterProcedure& operator=(const CUpdaterProcedure&) = delete;

    // Window side, supplied by the dialog.
    virtual void SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) = 0;
    virtual void SetStepState(int controlId, StepState state) = 0;
    virtual void SelectAnimation(AnimationPhase phase) = 0;
    // Appends to the log pane (control 1010).
    virtual void LogText(const char* text) = 0;
    // A message box owned by the dialog; a null title shows the application's name.
    virtual int ShowBox(const char* text, const char* title, UINT type) = 0;
    // Kills the blink timer and loads the steady face set into the start button.
    virtual void HoldBlink() = 0;
    // Arms the blink timer again.
    virtual void ResumeBlink() = 0;
    // Keeps the window alive for a while, dispatching its messages.
    virtual void KeepAlive(DWORD milliseconds) = 0;
    // Worker runs and the elapsed clock.
    virtual ReaderResult RunProbe(ProbeMode mode) = 0;
    virtual ReaderResult RunPush(FirmwareTarget target) = 0;
    virtual void StopClock() = 0;

    // The update procedure: returns only after a push failure the operator may retry.
    void RunUpdate(FirmwareTarget target);

    // Reader port search and channel settings.
    bool SearchReaderPorts();
    void SetChannel(int speed, int port);

    // GALSS file set.
    void RecoverInterruptedBackup();
    // Logs each file of the last survey that is there but unusable, with its reason.
    void ReportUnusableGalssFiles();
    // False, after a box naming the file and the reason, when a present file could not
    // be saved: the default set must then not be put in place.
    bool BackupGalssFiles();
    void InstallDefaultGalssFiles();
    void RestoreGalssFiles();

    // One copy of the tool per Windows directory: claimed at start-up, or else when a
    // procedure starts, and held until the process ends.
    WindowsDirectoryClaim ClaimWindowsDirectory();
    // Whether a procedure may start: a Windows directory that this program holds and may
    // write. Otherwise a box (and standard error) says why, and nothing is touched.
    bool CheckBeforeStart();

    // What the unattended mode is told; the window mode ignores it.
    virtual bool IsUnattended() const { return false; }
    virtual void NoteReaderFound(bool /*installedSet*/) {}
    virtual void NoteOutcome(RunOutcome /*outcome*/, ReaderResult /*result*/) {}
    // A procedure passed its checks and begins; a failed one went back to the idle window.
    virtual void NoteProcedureStarted(FirmwareTarget /*target*/) {}
    virtual void NoteBackToIdle() {}

    // Quit and exit path.
    void ConfirmQuit();
    [[noreturn]] void ExitUpdater();

    // The GALSS set of the Windows directory was saved and replaced, not yet put back.
    BYTE m_bGalssReplaced = FALSE;
    // The named mutex that marks the Windows directory as this program's.
    HANDLE m_hDirectoryMutex = nullptr;
    // What the reader said of itself when it was found, and at the last probe after a
    // push; for the reports.
    ReaderSelfReport m_readerBefore;
    ReaderSelfReport m_readerAfter;

protected:
    // Ends the process with exit code 0.
    [[noreturn]] virtual void EndProcess();

private:
    // Whether the set may be replaced at all: a writable Windows directory, a backup
    // folder nobody else controls, every present file usable, room for the default set.
    bool GalssSetCanBeReplaced();
    // False, with a log line, when the backup folder is there but cannot be trusted.
    bool BackupFolderUsable();
    // A log line and an error box holding `sentence` followed by `tail`.
    void ReportGalssProblem(const std::string& sentence, const char* tail);
    // Repeats a probe until the reader answers, pacing probes whose worker cannot start.
    void WaitForReader(ProbeMode mode);
    // A failed push: its box, then the idle window again or, for an image not newer than
    // the reader's software, the end of the program.
    void FailPush(ReaderResult result, bool preparation, FirmwareTarget pushed);
    // The outcome of an image refused as not newer: a reader already at the target, or
    // one that runs a newer version than the target.
    RunOutcome NotNewerOutcome(bool preparation) const;
    // One try of the installed set, with its log line.
    bool TryInstalledSet();
    // The no-reader box; a port the user may not open gets its own cause instead.
    void ShowNoReaderBox();
    // The last detection try, or some try of the last port search, found a port whose
    // device the user may not open.
    bool m_bPortDenied = false;
    // The version the procedure in progress installs.
    FirmwareTarget m_runTarget = TARGET_VERSION_300;
};
