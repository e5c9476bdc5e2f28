// The window's procedures in the history.
#include "app/WindowRecord.h"

#include "app/Outcomes.h"
#include "galss/Paths.h"

void CWindowRecord::NoteProcedureStarted(FirmwareTarget target) {
    NoteRunEnded(ReaderSelfReport(), ReaderSelfReport());
    m_run = CRunReport();
    m_run.m_strTarget = target == TARGET_VERSION_210 ? "2.10" : "3.00";
    m_outcome = OUTCOME_NONE;
    m_history = CRunHistory();
    m_history.Start("window", m_run.m_strTarget, GetWindowsDir());
    m_bRunning = true;
}

void CWindowRecord::NoteReaderFound(bool installedSet) {
    m_run.NoteReaderFound(installedSet);
}

void CWindowRecord::NoteOutcome(RunOutcome outcome, ReaderResult result) {
    m_outcome = outcome;
    m_run.NoteReaderResult(outcome, result);
}

void CWindowRecord::NoteRunEnded(const ReaderSelfReport& before, const ReaderSelfReport& after) {
    if (!m_bRunning)
        return;
    m_bRunning = false;
    // A procedure that ends with no outcome of its own was quit.
    m_run.m_strOutcome = OutcomeRowOf(m_outcome).m_pszName;
    m_run.m_nExitCode = -1;
    m_run.m_readerBefore = before;
    m_run.m_readerAfter = after;
    m_history.End(m_run.HistoryFields());
}
