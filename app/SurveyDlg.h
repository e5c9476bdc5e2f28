// The survey: what an update would find on this PC, asked without touching anything. The
// reader is probed with the PC's own GALSS set only; the set is never moved, galss.ini
// never written, and the only GALSS server stopped is one the survey itself started.
#pragma once

#include "app/CommandLine.h"
#include "app/ConsoleRun.h"
#include "app/LogLines.h"

#include <string>
#include <vector>

constexpr UINT WM_SURVEY_START = WM_APP + 2;

class CSurveyDlg : public CConsoleRun {
public:
    explicit CSurveyDlg(const CCommandLine& commandLine);

    // Lines of the procedure's checks (an unusable GALSS file) are facts of the survey.
    void LogText(const char* text) override;
    void SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) override;
    void NoteOutcome(RunOutcome outcome, ReaderResult result) override;

    // What an update would do, from what the reader said of itself with the PC's set.
    static const char* VerdictOf(const ReaderSelfReport& said, FirmwareTarget target);

    [[noreturn]] void EndProcess() override;
    void DialogOpened(HWND dialog) override;
    void DriverMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void RunSurvey();
    void Fact(const std::string& text);
    // Whether a run cut short left saved files of the PC in the backup folder.
    static bool PcSetInBackup();
    // The GALSS servers of this Windows directory running now.
    static std::vector<DWORD> ServersRunning();
    void StopServersStartedHere();
    [[noreturn]] void End(const char* verdict, int exitCode);

    CCommandLine m_commandLine;
    std::string m_strStarted;
    std::vector<std::string> m_facts;
    CLogLines m_logLines;
    std::vector<DWORD> m_serversBefore;
    bool m_bProbed = false;
    bool m_bStopAsked = false;
    bool m_bEnding = false;
    RunOutcome m_refusal = OUTCOME_NONE;
    const char* m_pszVerdict = nullptr;
    int m_nExitCode = 0; // set with the verdict
    bool m_bAnswers = false;
    bool m_bPcSetInBackup = false;
    int m_nPort = 0;
    int m_nSpeed = 0;
    ReaderSelfReport m_said;
};
