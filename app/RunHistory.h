// The history of the unattended runs on this PC, kept for the administrator: one JSON
// line when a run starts and one when it ends, in $XDG_STATE_HOME/majlecteur/history.jsonl
// (default ~/.local/state/majlecteur/). Each record is one appending write, flushed to
// disk, so a run killed at any moment leaves whole records; a run that started and never
// ended was interrupted.
#pragma once

#include <map>
#include <string>
#include <vector>

// A value of a history record: a JSON string (decoded), a number or literal (as written).
struct CHistoryValue {
    bool m_bString = false;
    std::string m_strText;
};
using CHistoryRecord = std::map<std::string, CHistoryValue>;

// One run: its started record and, once it ended, its ended record.
struct CHistoryRun {
    std::string m_strRunId;
    CHistoryRecord m_started;
    CHistoryRecord m_ended;
    bool m_bEnded = false;
    bool m_bRunning = false; // no ended record, but its process still runs
    // "interrupted" or "running" without an ended record.
    std::string Outcome() const;
    std::string Field(const char* name) const; // from the ended record, else the started one
    bool HasValue(const char* name) const;
};

// The history file; empty when neither XDG_STATE_HOME (absolute) nor HOME is set.
std::string HistoryPath();

// One flat JSON object per line; a line that does not read as one (a torn last line) is
// skipped. False when the line is not such an object.
bool ParseHistoryLine(const std::string& line, CHistoryRecord& record);

// The runs of the file, in the order they started; none when there is no file.
std::vector<CHistoryRun> ReadHistory(const std::string& path);

// Appends one record (a JSON object, no newline) in one write, then flushes it to disk; a
// file whose last line was torn gets a newline first, in the same write. Makes the folder
// (private) when missing. Empty on success, else why not.
std::string AppendHistoryRecord(const std::string& path, const std::string& record);

// A new run id: 32 hexadecimal digits.
std::string NewRunId();

// The run of this process in the history: its started record at once, its ended record at
// the end. A history that cannot be written is said on standard error, and the run goes on.
class CRunHistory {
public:
    // Reads what the last run left, then writes this run's started record.
    void Start(const std::string& mode, const std::string& target, const std::string& windowsDirectory);
    // `fields` are the ended record's own, already JSON: "\"outcome\": \"updated\", ...".
    void End(const std::string& fields);

    const std::string& RunId() const { return m_strRunId; }
    // The outcome of the run before this one: an outcome, "interrupted", "running" or "none".
    const std::string& PreviousOutcome() const { return m_strPreviousOutcome; }
    // Seconds since Start.
    double Seconds() const;

private:
    std::string m_strPath;
    std::string m_strRunId;
    std::string m_strPreviousOutcome = "none";
    std::string m_strCommon; // run id, mode, target, tool version
    long long m_nStartedNs = 0;
    bool m_bStarted = false;
};

// MajLecteur --history: the runs, newest last, as text or as JSON lines; the exit code.
int PrintHistory(bool json, int last);
