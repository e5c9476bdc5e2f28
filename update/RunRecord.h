// What the procedure tells the record of its runs (the history of the runs, the report
// of an unattended run). A window that keeps no record is told nothing.
#pragma once

#include "galss/FirmwareTarget.h"
#include "galss/ReaderService.h"
#include "update/ReaderSelfReport.h"
#include "update/RunOutcome.h"

class IRunRecord {
public:
    virtual ~IRunRecord() = default;

    // A procedure passed its checks and begins.
    virtual void NoteProcedureStarted(FirmwareTarget target) = 0;
    virtual void NoteReaderFound(bool installedSet) = 0;
    virtual void NoteOutcome(RunOutcome outcome, ReaderResult result) = 0;
    // The run is over: back at the idle window, or the process ends now. What the reader
    // said of itself when it was found, and at the last probe after a push.
    virtual void NoteRunEnded(const ReaderSelfReport& before, const ReaderSelfReport& after) = 0;
};

// The record of a window that keeps none.
class CNoRunRecord : public IRunRecord {
public:
    void NoteProcedureStarted(FirmwareTarget) override {}
    void NoteReaderFound(bool) override {}
    void NoteOutcome(RunOutcome, ReaderResult) override {}
    void NoteRunEnded(const ReaderSelfReport&, const ReaderSelfReport&) override {}
};
