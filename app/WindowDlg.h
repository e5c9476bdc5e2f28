// The main dialog as the operator runs it, each procedure it runs kept in the history of
// the runs: the administrator's survey and rollout see the operator's updates too, and
// a run in progress in the window reads as running.
#pragma once

#include "app/RunHistory.h"
#include "app/RunReport.h"
#include "ui/UpdaterDlg.h"

class CWindowDlg : public CUpdaterDlg {
public:
    void NoteProcedureStarted(FirmwareTarget target) override;
    void NoteReaderFound(bool installedSet) override;
    void NoteOutcome(RunOutcome outcome, ReaderResult result) override;
    void NoteBackToIdle() override;

protected:
    [[noreturn]] void EndProcess() override;

private:
    // The ended record of the procedure in progress, if one is.
    void EndRun();

    bool m_bRunning = false;
    CRunHistory m_history;
    CRunReport m_run;
    RunOutcome m_outcome = OUTCOME_NONE;
};
