// The unattended run of the main dialog.
#include "app/UnattendedDlg.h"

#include "app/Outcomes.h"
#include "app/StopSignals.h"
#include "app/ToolVersion.h"
#include "galss/Paths.h"
#include "kernel/Kernel.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <cstdio>
#include <cstdlib>

CUnattendedDlg::CUnattendedDlg(const CCommandLine& commandLine) : m_commandLine(commandLine) {
    m_report.m_strVersion = TOOL_VERSION;
    m_report.m_strStarted = TimeStampNow();
    m_report.m_strTarget = commandLine.m_target == TARGET_VERSION_210 ? "2.10" : "3.00";
}

void CUnattendedDlg::DialogOpened(HWND dialog) {
    SetStopSignalTarget(dialog);
    // As the operator's click would: the return to 2.10 goes through its warning first.
    const int button = m_commandLine.m_target == TARGET_VERSION_210 ? IDC_RETURN : IDC_START;
    ::PostMessage(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

void CUnattendedDlg::LogText(const char* text) {
    CConsoleRun::LogText(text);
    std::lock_guard lock(m_mutex);
    for (const std::string& line : m_logLines.Add(text)) {
        PrintLine(line);
        m_report.m_events.push_back({TimeStampNow(), false, {}, line, {}});
    }
}

void CUnattendedDlg::NoteBox(const std::string& title, const char* text, const char* answer) {
    m_report.m_events.push_back({TimeStampNow(), true, title, text ? text : "", answer});
}

void CUnattendedDlg::SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) {
    CConsoleRun::SetButtonStates(startEnabled, quitEnabled, returnEnabled);
    // A stop acts where "Quitter" may be used and no reader call is under way: as a probe
    // begins or ends, never during a push, and not once the run is ending anyway.
    bool stop;
    {
        std::lock_guard lock(m_mutex);
        stop = m_bStopAsked && quitEnabled && m_outcome == OUTCOME_NONE;
        if (stop)
            m_outcome = OUTCOME_CANCELLED;
    }
    if (stop)
        Procedure().ConfirmQuit();
}

void CUnattendedDlg::NoteReaderFound(bool installedSet) {
    std::lock_guard lock(m_mutex);
    m_report.NoteReaderFound(installedSet);
}

void CUnattendedDlg::NoteOutcome(RunOutcome outcome, ReaderResult result) {
    std::lock_guard lock(m_mutex);
    m_outcome = outcome;
    m_report.NoteReaderResult(outcome, result);
}

void CUnattendedDlg::DriverMessage(UINT message, WPARAM, LPARAM) {
    // Taken up by the next change of the buttons (SetButtonStates).
    if (message == WM_STOP_ASKED)
        m_bStopAsked = TRUE;
}

void CUnattendedDlg::EndProcess() {
    int exitCode;
    std::string error;
    {
        std::lock_guard lock(m_mutex);
        if (const std::string rest = m_logLines.TakeRest(); !rest.empty()) {
            PrintLine(rest);
            m_report.m_events.push_back({TimeStampNow(), false, {}, rest, {}});
        }
        const OutcomeRow& row = OutcomeRowOf(m_outcome);
        exitCode = row.m_nExitCode;
        m_report.m_strOutcome = row.m_pszName;
        m_report.m_nExitCode = exitCode;
        m_report.m_strEnded = TimeStampNow();
        m_report.m_readerBefore = Procedure().m_readerBefore;
        m_report.m_readerAfter = Procedure().m_readerAfter;
        m_history.End(m_report.HistoryFields());
        if (!m_commandLine.m_strReport.empty())
            error = WriteFileAtomically(m_commandLine.m_strReport, m_report.ToJson());
    }
    // A report that cannot be written is a failed run, whatever the run did: the one
    // who asked for it must not take the silence for success.
    std::string outcome = m_report.m_strOutcome;
    if (!error.empty()) {
        std::fprintf(stderr, "MajLecteur: %s (the run ended as %s, exit code %d)\n", error.c_str(),
                     outcome.c_str(), exitCode);
        outcome = "report-not-written";
        exitCode = EXIT_REPORT_NOT_WRITTEN;
    }
    std::printf("MajLecteur: %s, exit code %d\n", outcome.c_str(), exitCode);
    std::fflush(nullptr);
    std::quick_exit(exitCode);
}

void CUnattendedDlg::BeginHistory() {
    m_history.Start("unattended", m_report.m_strTarget, GetWindowsDir());
    std::lock_guard lock(m_mutex);
    m_report.m_strRunId = m_history.RunId();
    m_report.m_strPreviousOutcome = m_history.PreviousOutcome();
}

void CUnattendedDlg::Finish() {
    EndProcess();
    std::quick_exit(OutcomeRowOf(OUTCOME_CANCELLED).m_nExitCode); // EndProcess never comes back
}
