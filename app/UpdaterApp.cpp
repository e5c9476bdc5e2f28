// The application object of MajLecteur.
#include "app/UpdaterApp.h"

#include "app/CommandLine.h"
#include "app/Outcomes.h"
#include "app/RunHistory.h"
#include "app/StopSignals.h"
#include "app/SurveyDlg.h"
#include "app/UnattendedDlg.h"
#include "app/WindowRecord.h"
#include "ui/UpdaterDlg.h"

#include <cstdio>
#include <cstdlib>

BEGIN_MESSAGE_MAP(CUpdaterApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// No name given: the platform names the application after the program file.
CUpdaterApp::CUpdaterApp() : CWinApp(nullptr) {}

CUpdaterApp::~CUpdaterApp() = default;

CUpdaterApp theApp;

BOOL CUpdaterApp::InitInstance() {
    AfxEnableControlContainer();
    Enable3dControlsStatic();
    const CCommandLine commandLine = CCommandLine::Parse(__argc, __argv);
    if (commandLine.AnswerInfoRequest())
        std::exit(0);
    if (!commandLine.m_strError.empty()) {
        std::fprintf(stderr, "MajLecteur: %s\n%s", commandLine.m_strError.c_str(), COMMAND_LINE_USAGE);
        std::exit(EXIT_USAGE);
    }
    if (commandLine.m_bUnattended)
        return RunUnattended(commandLine);
    if (commandLine.m_bSurvey)
        return RunSurvey(commandLine);
    if (commandLine.m_bHistory)
        return ShowHistory(commandLine);
    ReleaseStopSignals();
    // Each procedure the operator runs is kept in the history of the runs.
    CWindowRecord record;
    CUpdaterDlg dlg(nullptr, &record);
    // The first copy started on a Windows directory is the one that may update through
    // it; a later one finds out when its procedure would start.
    dlg.m_procedure.ClaimWindowsDirectory();
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // Every end of the procedure leaves through the exit path before this point; here
    // the dialog was cancelled while idle.
    return FALSE;
}

BOOL CUpdaterApp::RunUnattended(const CCommandLine& commandLine) {
    // Nobody at a display: headless, unless a technician asked to watch.
    setenv("UI_BACKEND", "headless", 0);
    // Nor a screen reader: the windows are not served to one.
    setenv("NO_AT_BRIDGE", "1", 1);
    WatchStopSignals();
    CUnattendedDlg run(commandLine);
    run.BeginHistory();
    // A second copy finds out when its procedure starts, and ends at once.
    run.Procedure().ClaimWindowsDirectory();
    m_pMainWnd = &run.Dialog();
    run.Dialog().DoModal();
    // The run ends through the exit path; the dialog closed another way ends it as stopped.
    run.NoteOutcome(OUTCOME_CANCELLED, 0);
    run.Finish();
}

BOOL CUpdaterApp::RunSurvey(const CCommandLine& commandLine) {
    setenv("UI_BACKEND", "headless", 0);
    setenv("NO_AT_BRIDGE", "1", 1);
    WatchStopSignals();
    CSurveyDlg survey(commandLine);
    survey.Procedure().ClaimWindowsDirectory();
    m_pMainWnd = &survey.Dialog();
    survey.Dialog().DoModal();
    // The survey ends itself; a dialog closed another way was stopped.
    std::fflush(nullptr);
    std::quick_exit(OutcomeRowOf(OUTCOME_CANCELLED).m_nExitCode);
}

BOOL CUpdaterApp::ShowHistory(const CCommandLine& commandLine) {
    ReleaseStopSignals(); // a listing touches nothing: a signal may end it as it would any program
    const int code = PrintHistory(commandLine.m_bHistoryJson, commandLine.m_nHistoryLast);
    std::fflush(nullptr);
    std::exit(code);
}
