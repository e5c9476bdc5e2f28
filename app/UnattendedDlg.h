// The main dialog run without a person: the procedure starts at once, every box is
// answered with its default button, the log pane and the boxes go to standard output
// as they come, and the run ends with an exit code and a report that say how it went.
#pragma once

#include "app/CommandLine.h"
#include "app/LogLines.h"
#include "app/RunHistory.h"
#include "app/RunReport.h"
#include "ui/UpdaterDlg.h"

#include <mutex>
#include <string>

// Posted to the dialog when SIGTERM or SIGINT came.
constexpr UINT WM_STOP_ASKED = WM_APP + 1;

class CUnattendedDlg : public CUpdaterDlg {
public:
    explicit CUnattendedDlg(const CCommandLine& commandLine);

    bool IsUnattended() const override { return true; }
    void LogText(const char* text) override;
    // Any thread: the box is printed and answered, never shown.
    int ShowBox(const char* text, const char* title, UINT type) override;
    void SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) override;
    void NoteReaderFound(bool installedSet) override;
    void NoteOutcome(RunOutcome outcome, ReaderResult result) override;

    // Ends the run: the report, then the outcome's exit code.
    [[noreturn]] void Finish();
    // The run's started record in the history, and its id and the last run's outcome in
    // the report.
    void BeginHistory();

protected:
    BOOL OnInitDialog() override;
    [[noreturn]] void EndProcess() override;
    afx_msg LRESULT OnStopAsked(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void PrintLine(const std::string& line);

    CCommandLine m_commandLine;
    std::mutex m_mutex; // boxes may come from workers
    CLogLines m_logLines;
    CRunReport m_report;
    CRunHistory m_history;
    RunOutcome m_outcome = OUTCOME_NONE;
    BOOL m_bStopAsked = FALSE;
};
