// The report of an unattended run: what happened, when, and how it ended, as a JSON
// document written in one piece at the end.
#pragma once

#include "galss/ReaderService.h"
#include "update/ReaderSelfReport.h"
#include "update/RunOutcome.h"

#include <string>
#include <vector>

struct CRunEvent {
    std::string m_strTime;
    bool m_bBox = false;
    std::string m_strTitle; // boxes only
    std::string m_strText;
    std::string m_strAnswer; // boxes only: the button the run answered with
};

struct CRunReport {
    std::string m_strVersion;
    std::string m_strStarted;
    std::string m_strEnded;
    std::string m_strTarget; // "3.00" or "2.10"
    std::string m_strOutcome;
    int m_nExitCode = 0;
    int m_nReaderResult = -1; // the failed push's result, -1 when none
    bool m_bReaderFound = false;
    bool m_bInstalledSet = false; // the PC's own set reached the reader
    int m_nPort = 0;
    int m_nSpeed = 0; // baud
    // What the reader said of itself when found, and at the last probe after a push.
    ReaderSelfReport m_readerBefore;
    ReaderSelfReport m_readerAfter;
    std::vector<CRunEvent> m_events;
    // This run in the history, and how the run before it ended ("none" when none did).
    std::string m_strRunId;
    std::string m_strPreviousOutcome;

    // The port and speed galss.ini names as the reader is found, and which set found it.
    void NoteReaderFound(bool installedSet);
    // The failed push's result, for the outcomes that come from one.
    void NoteReaderResult(RunOutcome outcome, ReaderResult result);

    std::string ToJson() const;
    // The fields of the run's ended record in the history, JSON without braces (an exit
    // code below 0 is null: a procedure of the window has none of its own).
    std::string HistoryFields() const;
};

// A JSON string of `text` (UTF-8 passed through, control characters escaped).
std::string JsonQuote(const std::string& text);

// {"version": "3.00", "state": "application", "kernel": "VORLAN 3.00"}, or null when the
// reader said nothing.
std::string SelfReportJson(const ReaderSelfReport& said);

// The time now, UTC, to the millisecond: 2026-12-18T01:23:45.678Z.
std::string TimeStampNow();

// Writes `text` to `path` so that a reader of `path` sees the old file or the whole new
// one, never a part: a private temporary file beside it, flushed to disk, then renamed
// over it. Empty on success, else why not.
std::string WriteFileAtomically(const std::string& path, const std::string& text);
