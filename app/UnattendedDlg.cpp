// The unattended run of the main dialog.
#include "app/UnattendedDlg.h"

#include "app/Outcomes.h"
#include "app/StopSignals.h"
#include "app/ToolVersion.h"
#include "galss/Paths.h"
#include "kernel/Kernel.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct DefaultAnswer {
    int id;
    const char* name;
};

// The button a box gives when Enter is pressed on it: its default button.
DefaultAnswer DefaultButton(UINT type) {
    static const DefaultAnswer OK_CANCEL[] = {{IDOK, "OK"}, {IDCANCEL, "Annuler"}};
    static const DefaultAnswer YES_NO_CANCEL[] = {{IDYES, "Oui"}, {IDNO, "Non"}, {IDCANCEL, "Annuler"}};
    static const DefaultAnswer RETRY_CANCEL[] = {{IDRETRY, "Réessayer"}, {IDCANCEL, "Annuler"}};
    const unsigned which = (type & MB_DEFMASK) >> 8;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return OK_CANCEL[which < 2 ? which : 0];
    case MB_YESNOCANCEL:
        return YES_NO_CANCEL[which < 3 ? which : 0];
    case MB_YESNO:
        return YES_NO_CANCEL[which < 2 ? which : 0];
    case MB_RETRYCANCEL:
        return RETRY_CANCEL[which < 2 ? which : 0];
    default:
        return {IDOK, "OK"};
    }
}

// One line of standard output for a text of several lines.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
            continue;
        }
        line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

BEGIN_MESSAGE_MAP(CUnattendedDlg, CUpdaterDlg)
ON_MESSAGE(WM_STOP_ASKED, &CUnattendedDlg::OnStopAsked)
END_MESSAGE_MAP()

CUnattendedDlg::CUnattendedDlg(const CCommandLine& commandLine) : m_commandLine(commandLine) {
    m_report.m_strVersion = TOOL_VERSION;
    m_report.m_strStarted = TimeStampNow();
    m_report.m_strTarget = commandLine.m_target == TARGET_VERSION_210 ? "2.10" : "3.00";
}

BOOL CUnattendedDlg::OnInitDialog() {
    CUpdaterDlg::OnInitDialog();
    SetStopSignalTarget(GetSafeHwnd());
    // As the operator's click would: the return to 2.10 goes through its warning first.
    const int button = m_commandLine.m_target == TARGET_VERSION_210 ? IDC_RETURN : IDC_START;
    PostMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return TRUE;
}

void CUnattendedDlg::PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void CUnattendedDlg::LogText(const char* text) {
    CUpdaterDlg::LogText(text);
    std::lock_guard lock(m_mutex);
    for (const std::string& line : m_logLines.Add(text)) {
        PrintLine(line);
        m_report.m_events.push_back({TimeStampNow(), false, {}, line, {}});
    }
}

int CUnattendedDlg::ShowBox(const char* text, const char* title, UINT type) {
    const DefaultAnswer answer = DefaultButton(type);
    const std::string shownTitle = title ? title : AfxGetApp()->m_pszAppName;
    std::lock_guard lock(m_mutex);
    PrintLine("[" + shownTitle + "] " + OneLine(text ? text : "") + " => " + answer.name);
    m_report.m_events.push_back({TimeStampNow(), true, shownTitle, text ? text : "", answer.name});
    return answer.id;
}

void CUnattendedDlg::SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) {
    CUpdaterDlg::SetButtonStates(startEnabled, quitEnabled, returnEnabled);
    // A stop acts where "Quitter" may be used and no reader call is under way: as a probe
    // begins or ends, never during a push, and not once the run is ending anyway.
    bool stop;
    {
        std::lock_guard lock(m_mutex);
        stop = m_bStopAsked && quitEnabled && m_outcome == OUTCOME_NONE;
        if (stop)
            m_outcome = OUTCOME_CANCELLED;
    }
    if (stop)
        ConfirmQuit();
}

void CUnattendedDlg::NoteReaderFound(bool installedSet) {
    char index[16] = {};
    char line[64] = {};
    GetPrivateProfileStringA("CANAL1", "Index", "", index, sizeof index, "galss.ini");
    GetPrivateProfileStringA("CANAL1", "Caracteristiques", "", line, sizeof line, "galss.ini");
    std::lock_guard lock(m_mutex);
    m_report.m_bReaderFound = true;
    m_report.m_bInstalledSet = installedSet;
    m_report.m_nPort = std::atoi(index);
    m_report.m_nSpeed = std::atoi(line);
}

void CUnattendedDlg::NoteOutcome(RunOutcome outcome, ReaderResult result) {
    std::lock_guard lock(m_mutex);
    m_outcome = outcome;
    m_report.m_nReaderResult = outcome == OUTCOME_PUSH_FAILED || outcome == OUTCOME_ALREADY_AT_TARGET ||
                                       outcome == OUTCOME_NEWER_THAN_TARGET
                                   ? static_cast<int>(result)
                                   : -1;
}

LRESULT CUnattendedDlg::OnStopAsked(WPARAM, LPARAM) {
    // Taken up by the next change of the buttons (SetButtonStates).
    m_bStopAsked = TRUE;
    return 0;
}

void CUnattendedDlg::EndProcess() {
    int exitCode;
    std::string error;
    {
        std::lock_guard lock(m_mutex);
        if (const std::string rest = m_logLines.TakeRest(); !rest.empty()) {
            PrintLine(rest);
            m_report.m_events.push_back({TimeStampNow(), false, {}, rest, {}});
        }
        const OutcomeRow& row = OutcomeRowOf(m_outcome);
        exitCode = row.m_nExitCode;
        m_report.m_strOutcome = row.m_pszName;
        m_report.m_nExitCode = exitCode;
        m_report.m_strEnded = TimeStampNow();
        m_report.m_readerBefore = m_readerBefore;
        m_report.m_readerAfter = m_readerAfter;
        m_history.End(m_report.HistoryFields());
        if (!m_commandLine.m_strReport.empty())
            error = WriteFileAtomically(m_commandLine.m_strReport, m_report.ToJson());
    }
    // A report that cannot be written is a failed run, whatever the run did: the one
    // who asked for it must not take the silence for success.
    std::string outcome = m_report.m_strOutcome;
    if (!error.empty()) {
        std::fprintf(stderr, "MajLecteur: %s (the run ended as %s, exit code %d)\n", error.c_str(),
                     outcome.c_str(), exitCode);
        outcome = "report-not-written";
        exitCode = EXIT_REPORT_NOT_WRITTEN;
    }
    std::printf("MajLecteur: %s, exit code %d\n", outcome.c_str(), exitCode);
    std::fflush(nullptr);
    std::quick_exit(exitCode);
}

void CUnattendedDlg::BeginHistory() {
    m_history.Start("unattended", m_report.m_strTarget, GetWindowsDir());
    std::lock_guard lock(m_mutex);
    m_report.m_strRunId = m_history.RunId();
    m_report.m_strPreviousOutcome = m_history.PreviousOutcome();
}

void CUnattendedDlg::Finish() {
    EndProcess();
    std::quick_exit(OutcomeRowOf(OUTCOME_CANCELLED).m_nExitCode); // EndProcess never comes back
}
