// The window's procedures in the history.
#include "app/WindowDlg.h"

#include "app/Outcomes.h"
#include "galss/Paths.h"
#include "kernel/Kernel.h"

#include <cstdlib>

void CWindowDlg::NoteProcedureStarted(FirmwareTarget target) {
    EndRun();
    m_run = CRunReport();
    m_run.m_strTarget = target == TARGET_VERSION_210 ? "2.10" : "3.00";
    m_outcome = OUTCOME_NONE;
    m_history = CRunHistory();
    m_history.Start("window", m_run.m_strTarget, GetWindowsDir());
    m_bRunning = true;
}

void CWindowDlg::NoteReaderFound(bool installedSet) {
    char index[16] = {};
    char line[64] = {};
    GetPrivateProfileStringA("CANAL1", "Index", "", index, sizeof index, "galss.ini");
    GetPrivateProfileStringA("CANAL1", "Caracteristiques", "", line, sizeof line, "galss.ini");
    m_run.m_bReaderFound = true;
    m_run.m_bInstalledSet = installedSet;
    m_run.m_nPort = std::atoi(index);
    m_run.m_nSpeed = std::atoi(line);
}

void CWindowDlg::NoteOutcome(RunOutcome outcome, ReaderResult result) {
    m_outcome = outcome;
    m_run.m_nReaderResult = outcome == OUTCOME_PUSH_FAILED || outcome == OUTCOME_ALREADY_AT_TARGET ||
                                    outcome == OUTCOME_NEWER_THAN_TARGET
                                ? static_cast<int>(result)
                                : -1;
}

void CWindowDlg::NoteBackToIdle() {
    EndRun();
}

void CWindowDlg::EndRun() {
    if (!m_bRunning)
        return;
    m_bRunning = false;
    // A procedure that ends with no outcome of its own was quit.
    m_run.m_strOutcome = OutcomeRowOf(m_outcome).m_pszName;
    m_run.m_nExitCode = -1;
    m_run.m_readerBefore = m_readerBefore;
    m_run.m_readerAfter = m_readerAfter;
    m_history.End(m_run.HistoryFields());
}

void CWindowDlg::EndProcess() {
    EndRun();
    CUpdaterDlg::EndProcess();
}
