// The update procedure and the care of the GALSS installation. The main dialog
// (CUpdaterDlg) owns one and runs it from its commands; the procedure reaches the window
// only through IUpdaterWindow, so it also runs in front of a stand-in window, and tells
// the record of its runs, if there is one, how they went.
#pragma once

#include "galss/FirmwareTarget.h"
#include "galss/ReaderService.h"
#include "kernel/Types.h"
#include "update/ProgressIds.h"
#include "update/ReaderSelfReport.h"
#include "update/RunOutcome.h"
#include "update/RunRecord.h"
#include "update/UpdaterWindow.h"

#include <string>

class CUpdaterProcedure {
public:
    // `record` may be null: nothing is noted.
    CUpdaterProcedure(IUpdaterWindow& window, IRunRecord* record);
    ~CUpdaterProcedure();
    CUpdaterProcedure(const CUpdaterProcedure&) = delete;
    CUpdaterProcedure& operator=(const CUpdaterProcedure&) = delete;

    // The update procedure: returns only after a push failure the operator may retry.
    void RunUpdate(FirmwareTarget target);

    // Reader port search and channel settings.
    bool SearchReaderPorts();
    // False when the server it stopped has not ended (its id in m_nStuckServerId).
    bool SetChannel(int speed, int port);
    // galss.ini could not take the channel: said, then the exit path.
    [[noreturn]] void ChannelNotWritten(DWORD error);

    // GALSS file set.
    void RecoverInterruptedBackup();
    // Logs each file of the last survey that is there but unusable, with its reason.
    void ReportUnusableGalssFiles();
    // False, after a box naming the file and the reason, when a present file could not
    // be saved: the default set must then not be put in place.
    bool BackupGalssFiles();
    // Puts the default set in place, with the PC's port folder carried into its galss.ini.
    void InstallDefaultGalssFiles();
    void RestoreGalssFiles();

    // One copy of the tool per Windows directory: claimed at start-up, or else when a
    // procedure starts, and held until the process ends.
    WindowsDirectoryClaim ClaimWindowsDirectory();
    // Whether a procedure may start: a Windows directory that this program holds and may
    // write. Otherwise a box (and standard error) says why, and nothing is touched.
    bool CheckBeforeStart();

    // Quit and exit path.
    void ConfirmQuit();
    [[noreturn]] void ExitUpdater();

    // The GALSS set of the Windows directory was saved and replaced, not yet put back.
    BYTE m_bGalssReplaced = FALSE;
    // The lock on the Windows directory itself that marks it as this program's.
    HANDLE m_hDirectoryLock = nullptr;
    // What the reader said of itself when it was found, and at the last probe after a
    // push; for the reports.
    ReaderSelfReport m_readerBefore;
    ReaderSelfReport m_readerAfter;

private:
    // The record is told the run is over, then the window ends the process.
    [[noreturn]] void EndProgram();

    IUpdaterWindow& m_window;
    CNoRunRecord m_noRecord;
    IRunRecord& m_record;

    // Whether the set may be replaced at all: a writable Windows directory, a backup
    // folder nobody else controls, every present file usable, room for the default set.
    bool GalssSetCanBeReplaced();
    // False, with a log line, when the backup folder is there but cannot be trusted.
    bool BackupFolderUsable();
    // The PC's [GALSS] Peripheriques, from its saved galss.ini, into the default one.
    void CarryPortFolder();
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
    // A try the layer refused for its runtime folder ends the program at once, with its
    // own log line and box, the PC's set put back.
    void StopIfLayerRefused(ReaderResult result);
    // Some try of this run found a port whose device the user may not open.
    bool m_bPortDenied = false;
    // The GALSS server the last SetChannel terminated, when it has not ended; else 0.
    DWORD m_nStuckServerId = 0;
    // After a search cut short by such a server: its box, then the end of the program.
    void EndIfServerStuck();
    // The version the procedure in progress installs.
    FirmwareTarget m_runTarget = TARGET_VERSION_300;
};
