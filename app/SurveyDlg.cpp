// The read-only survey of one PC.
#include "app/SurveyDlg.h"

#include "app/Outcomes.h"
#include "app/StopSignals.h"
#include "app/ToolVersion.h"
#include "app/UnattendedDlg.h"
#include "galss/GalssFileSet.h"
#include "galss/Paths.h"
#include "galss/ProcessWalk.h"
#include "galss/ReaderCalls.h"
#include "kernel/Kernel.h"
#include "window/Dialog.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Joined to the Windows directory for the exact path, and compared by name alone, whatever its
// case, while processes are walked.
constexpr const char* SERVER_FILE = "galsvw32.exe";
// The update tries the PC's set twice before it changes anything: so does the survey.
constexpr int PC_SET_TRIES = 2;

// The cast to unsigned char is needed: toupper is undefined for a negative char, which is what a
// byte above 127 is where char is signed.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Empty when the file does not exist or cannot be resolved; CollectServerProc then matches on the
// file name alone.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Handed to the callback through its LPARAM, so it must outlive the walk; ServersRunning keeps it
// on its stack.
struct ServerWalk {
    std::string exactPath; // the server file of this Windows directory, resolved
    std::vector<DWORD> found;
};

// Returns 1 in every case so that the walk goes on past a match and several servers can be
// gathered. A null path becomes an empty name, which matches nothing. The file name is compared
// without case, the whole path byte for byte.
BOOL CALLBACK CollectServerProc(DWORD processId, WORD task, LPCSTR path, LPARAM userValue) {
    auto* walk = reinterpret_cast<ServerWalk*>(userValue);
    const std::string name = path ? path : "";
    const std::size_t slash = name.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    // Only a server started from this Windows directory's own file.
    if (task == 0 && Upper(file) == Upper(SERVER_FILE) &&
        (walk->exactPath.empty() || name == walk->exactPath))
        walk->found.push_back(processId);
    return 1;
}

std::string Baud(int speed) {
    return speed ? std::to_string(speed) + " baud" : std::string("an unreadable speed");
}

// For example: "VORLAN 3.00" (version 3.00, application).
std::string Said(const ReaderSelfReport& said) {
    std::string text = "\"" + said.m_strKernel + "\" (";
    text += said.m_strVersion.empty() ? std::string("no version") : "version " + said.m_strVersion;
    return text + ", " + said.m_strState + ")";
}

// Gives a finished JSON value, so the caller must not quote it again: an empty text is the bare
// word null, not "".
std::string NullOr(const std::string& text) {
    return text.empty() ? std::string("null") : JsonQuote(text);
}

} // namespace

CSurveyDlg::CSurveyDlg(const CCommandLine& commandLine)
    : m_commandLine(commandLine), m_strStarted(TimeStampNow()) {}

// The stop target is set first, so a stop that waited for a window is posted here. The survey is
// posted rather than called, so that it starts from the message loop once this method has
// returned.
void CSurveyDlg::DialogOpened(HWND dialog) {
    // The window of the update, without the click that starts it.
    SetStopSignalTarget(dialog);
    ::PostMessage(dialog, WM_SURVEY_START, 0, 0);
}

void CSurveyDlg::DriverMessage(UINT message, WPARAM, LPARAM) {
    if (message == WM_SURVEY_START)
        RunSurvey();
    else if (message == WM_STOP_ASKED)
        m_bStopAsked = true; // taken up as the probe in hand ends, or at once between probes
}

void CSurveyDlg::LogText(const char* text) {
    CConsoleRun::LogText(text);
    for (const std::string& line : m_logLines.Add(text))
        Fact(line);
}

// A pending stop ends the whole process from inside this call. m_bEnding keeps a button change
// made during the ending from starting a second one.
void CSurveyDlg::SetButtonStates(bool startEnabled, bool quitEnabled, bool returnEnabled) {
    CConsoleRun::SetButtonStates(startEnabled, quitEnabled, returnEnabled);
    // Called as a probe begins (before its worker starts) and as it ends: no reader call
    // is under way at either moment.
    if (m_bStopAsked && quitEnabled && !m_bEnding)
        End("cancelled", OutcomeRowOf(OUTCOME_CANCELLED).m_nExitCode);
}

// Only remembered here; EndProcess uses it when no verdict was set. A later outcome replaces an
// earlier one.
void CSurveyDlg::NoteOutcome(RunOutcome outcome, ReaderResult) {
    m_refusal = outcome;
}

// Each fact is kept for the report and flushed to standard output at once, so whoever follows the
// run sees it before a long probe ends.
void CSurveyDlg::Fact(const std::string& text) {
    m_facts.push_back(text);
    const std::string line = "survey: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// One file is enough, and any kind other than absent counts, even a file that could not be used.
bool CSurveyDlg::PcSetInBackup() {
    if (CheckBackupFolder(GalssBackupDir()) == BACKUPDIR_ABSENT)
        return false;
    for (int i = 0; i < GALSS_FILE_COUNT; ++i)
        if (InspectSetFile(GalssBackupPath(i), false).kind != SETFILE_ABSENT)
            return true;
    return false;
}

std::vector<DWORD> CSurveyDlg::ServersRunning() {
    ServerWalk walk;
    walk.exactPath = RealPath(platform::nativePath(GetWindowsDir() + "\\" + SERVER_FILE));
    EnumerateProcesses(CollectServerProc, reinterpret_cast<LPARAM>(&walk));
    return walk.found;
}

// Stops what runs now but was not in m_serversBefore: with 40 before and 40 and 52 now, only 52 is
// ended. Without a probe that list was never filled and every server would look new, hence the
// first test. A process that cannot be opened is passed over.
void CSurveyDlg::StopServersStartedHere() {
    if (!m_bProbed)
        return;
    for (DWORD id : ServersRunning()) {
        bool before = false;
        for (DWORD old : m_serversBefore)
            before = before || old == id;
        if (before)
            continue;
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
            TerminateProcess(process, 0);
            CloseHandle(process);
        }
    }
}

// "already-at-target" covers each version from the preparation's up to the target's, not just an
// equal one. A reader in any state but "application" gets "update", whatever its version.
const char* CSurveyDlg::VerdictOf(const ReaderSelfReport& said, FirmwareTarget target) {
    // A reader whose software is at least the preparation's refuses the preparation image,
    // and the run ends there; any other reader takes the update.
    if (said.m_strState == "application" && said.m_nVersion >= VersionOfTarget(TARGET_PREPARATION))
        return said.m_nVersion > VersionOfTarget(target) ? "newer-than-target" : "already-at-target";
    return "update";
}

// Every path finishes in End, which never returns, so the branches need no return of their own. A
// verdict on what was found exits with 0, even "repair-needed"; refusals and a stop take their
// code from the outcome table.
void CSurveyDlg::RunSurvey() {
    // The same refusals as an update, before anything is looked at.
    if (!Procedure().CheckBeforeStart())
        End("cannot-run", OutcomeRowOf(OUTCOME_CANNOT_RUN).m_nExitCode);
    Fact("Windows directory " + GetWindowsDir());
    Fact(std::string("target ") + (m_commandLine.m_target == TARGET_VERSION_210 ? "2.10" : "3.00"));
    // Looked at before the installed files are counted, since a set left in the backup could
    // otherwise pass for one that was never installed.
    m_bPcSetInBackup = PcSetInBackup();
    if (m_bPcSetInBackup) {
        Fact("a run cut short left the PC's GALSS set in TMPSVTMP: the next update puts it back first; "
             "not probed");
        End("repair-needed", 0);
    }
    // Only a wholly absent set ends the survey here; a partial one is still probed.
    const int missing = SurveyGalssFiles();
    Procedure().ReportUnusableGalssFiles();
    if (missing == GALSS_FILE_COUNT) {
        Fact("no GALSS set is installed: an update would search the ports with its own set");
        End("search-needed", 0);
    }
    char index[16] = {};
    char line[64] = {};
    // A missing key reads as an empty text and so as 0, shown as "?" or "an unreadable speed" and
    // written as null in the report. atoi stops at the first non-digit: a value beginning "9600,"
    // gives 9600.
    GetPrivateProfileStringA("CANAL1", "Index", "", index, sizeof index, "galss.ini");
    GetPrivateProfileStringA("CANAL1", "Caracteristiques", "", line, sizeof line, "galss.ini");
    m_nPort = std::atoi(index);
    m_nSpeed = std::atoi(line);
    Fact("the PC's GALSS set: " + std::to_string(GALSS_FILE_COUNT - missing) + " of " +
         std::to_string(GALSS_FILE_COUNT) + " files, port " + (m_nPort ? std::to_string(m_nPort) : "?") +
         " at " + Baud(m_nSpeed));

    // The list must be taken before the first probe, which may start a server. The flag is set
    // before it too, so that a stop during a probe still cleans up.
    m_serversBefore = ServersRunning();
    m_bProbed = true;
    // Starts as a failure so that the loop is entered. A success ends it at once; otherwise the
    // last try's result decides what follows.
    ReaderResult result = READER_NO_ANSWER;
    for (int i = 0; i < PC_SET_TRIES && result != READER_OK; ++i)
        result = RunProbe(PROBE_DETECTION);
    StopServersStartedHere();
    if (result == READER_OK) {
        m_bAnswers = true;
        m_said = ReadKernelVersion(g_kernelVersion);
        Fact("the reader answers on port " + std::to_string(m_nPort) + " at " + Baud(m_nSpeed) + ": " +
             Said(m_said));
        End(VerdictOf(m_said, m_commandLine.m_target), 0);
    }
    // Kept apart from the other failures, which leave a search of the ports worth trying.
    if (result == READER_LIBRARY_MISSING) {
        Fact("the reader service library atlw32.dll cannot be used: no update can reach a reader");
        End("no-reader", 0);
    }
    // A result of 5 reads 0x0005. The longest text, eight digits, takes 11 bytes with its prefix
    // and ending zero.
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(result));
    Fact(std::string("no reader answers with the PC's set (") + code +
         (result == READER_PORT_DENIED ? ": the port may not be opened by this user" : "") +
         "): an update would search the ports with its own set");
    End("search-needed", 0);
}

// The verdict and code are set before EndProcess, which takes a null verdict for a refusal. The
// pointer is kept, not the text, so it must stay valid to the end: a literal or a table name.
void CSurveyDlg::End(const char* verdict, int exitCode) {
    m_pszVerdict = verdict;
    m_nExitCode = exitCode;
    EndProcess();
    std::quick_exit(exitCode); // EndProcess never comes back
}

// Reached through End or straight from the procedure. The flag goes up first, then the servers are
// stopped, so none started here outlives the report.
void CSurveyDlg::EndProcess() {
    m_bEnding = true;
    StopServersStartedHere();
    // A refusal before the survey began ends here through the procedure's own checks.
    if (!m_pszVerdict) {
        // A refusal that noted no outcome counts as "cannot run".
        const RunOutcome refusal = m_refusal == OUTCOME_NONE ? OUTCOME_CANNOT_RUN : m_refusal;
        m_pszVerdict = OutcomeRowOf(refusal).m_pszName;
        m_nExitCode = OutcomeRowOf(refusal).m_nExitCode;
    }
    std::string json = "{\n";
    json += "  \"mode\": \"survey\",\n";
    json += "  \"verdict\": " + JsonQuote(m_pszVerdict) + ",\n";
    json += "  \"exit_code\": " + std::to_string(m_nExitCode) + ",\n";
    json += std::string("  \"answers\": ") + (m_bAnswers ? "true" : "false") + ",\n";
    // 0 stands for a value not read, for the port and the speed alike.
    json += "  \"port\": " + (m_nPort ? std::to_string(m_nPort) : std::string("null")) + ",\n";
    json += "  \"speed\": " + (m_nSpeed ? std::to_string(m_nSpeed) : std::string("null")) + ",\n";
    json += "  \"set\": \"pc\",\n";
    json += "  \"reader_version\": " + NullOr(m_said.m_strVersion) + ",\n";
    json += "  \"reader_state\": " + NullOr(m_said.m_strState) + ",\n";
    json += "  \"reader\": " + SelfReportJson(m_said) + ",\n";
    json += std::string("  \"pc_set_in_backup\": ") + (m_bPcSetInBackup ? "true" : "false") + ",\n";
    json += std::string("  \"target\": ") +
            (m_commandLine.m_target == TARGET_VERSION_210 ? "\"2.10\"" : "\"3.00\"") + ",\n";
    json += "  \"tool_version\": " + JsonQuote(TOOL_VERSION) + ",\n";
    json += "  \"windows_directory\": " + JsonQuote(GetWindowsDir()) + ",\n";
    json += "  \"started\": " + JsonQuote(m_strStarted) + ",\n";
    json += "  \"ended\": " + JsonQuote(TimeStampNow()) + ",\n";
    json += "  \"facts\": [";
    for (std::size_t i = 0; i < m_facts.size(); ++i)
        json += (i ? ", " : "") + JsonQuote(m_facts[i]);
    json += "]\n}\n";
    std::string error;
    // Without a report path the JSON goes nowhere; the facts and the verdict line still reach
    // standard output.
    if (!m_commandLine.m_strReport.empty())
        error = WriteFileAtomically(m_commandLine.m_strReport, json);
    if (!error.empty())
        std::fprintf(stderr, "MajLecteur: %s\n", error.c_str());
    std::printf("MajLecteur: survey: %s, exit code %d\n", m_pszVerdict, m_nExitCode);
    // quick_exit runs no static destructors and need not flush the streams, so whatever is
    // buffered must be written out here.
    std::fflush(nullptr);
    std::quick_exit(m_nExitCode);
}
