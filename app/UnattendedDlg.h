// The main dialog run without a person: the procedure starts at once, every box is
// answered with its default button, the log pane and the boxes go to standard output
// as they come, and the run ends with an exit code and a report that say how it went.
#pragma once

#include "app/CommandLine.h"
#include "app/ConsoleRun.h"
#include "app/LogLines.h"
#include "app/RunHistory.h"
#include "app/RunReport.h"

#include <string>

// Posted to the dialog when SIGTERM or SIGINT came.
constexpr UINT WM_STOP_ASKED = WM_APP + 1;

class CUnattendedDlg : public CConsoleRun {
public:
    explicit CUnattendedDlg(const CCommandLine& commandLine);

    void LogText(const char* text) override;
    void SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) override;
    void NoteReaderFound(bool installedSet) override;
    void NoteOutcome(RunOutcome outcome, ReaderResult result) override;
    // The report, then the outcome's exit code.
    [[noreturn]] void EndProcess() override;

    void DialogOpened(HWND dialog) override;
    void DriverMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Ends the run as it stands.
    [[noreturn]] void Finish();
    // The run's started record in the history, and its id and the last run's outcome in
    // the report.
    void BeginHistory();

protected:
    void NoteBox(const std::string& title, const char* text, const char* answer) override;

private:
    CCommandLine m_commandLine;
    CLogLines m_logLines;
    CRunReport m_report;
    CRunHistory m_history;
    RunOutcome m_outcome = OUTCOME_NONE;
    BOOL m_bStopAsked = FALSE;
};
