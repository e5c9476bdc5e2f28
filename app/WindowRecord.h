// The history of the procedures the operator runs in the window: the administrator's
// survey and rollout see the operator's updates too, and a run in progress in the window
// reads as running.
#pragma once

#include "app/RunHistory.h"
#include "app/RunReport.h"
#include "update/RunRecord.h"

class CWindowRecord : public IRunRecord {
public:
    void NoteProcedureStarted(FirmwareTarget target) override;
    void NoteReaderFound(bool installedSet) override;
    void NoteOutcome(RunOutcome outcome, ReaderResult result) override;
    void NoteRunEnded(const ReaderSelfReport& before, const ReaderSelfReport& after) override;

private:
    bool m_bRunning = false;
    CRunHistory m_history;
    CRunReport m_run;
    RunOutcome m_outcome = OUTCOME_NONE;
};
