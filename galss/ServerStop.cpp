// GALSS server stop.
#include "galss/ServerStop.h"

#include "galss/Paths.h"
#include "galss/ProcessWalk.h"
#include "kernel/Kernel.h"

#include <cctype>
#include <string>

namespace {

// The server's file name as the process table shows it. This platform keeps the
// installed lower-case name, so the match ignores case.
constexpr const char* SERVER_NAME = "GALSVW32.EXE";

bool ContainsIgnoringCase(const char* text, const char* part) {
    std::string haystack(text ? text : "");
    std::string needle(part);
    for (char& c : haystack)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : needle)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return haystack.find(needle) != std::string::npos;
}

} // namespace

BOOL CALLBACK TerminateGalssServerProc(DWORD processId, WORD /*task*/, LPCSTR path, LPARAM /*userValue*/) {
    if (!ContainsIgnoringCase(path, SERVER_NAME))
        return 1;
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, TRUE, processId);
    if (process) {
        TerminateProcess(process, 0);
        CloseHandle(process);
    }
    return 0;
}

void StopGalssServer(DWORD pause) {
    EnumerateProcesses(TerminateGalssServerProc, 0);
    if (pause != 0)
        Sleep(pause);
    // The stop command is the server program of the Windows directory, named by its full
    // path: a bare name would start whatever file of that name the current folder holds.
    std::string server = GetWindowsDir() + "\\galsvw32.exe";
    _spawnl(_P_NOWAIT, server.c_str(), "galsvw32.exe", "-k", nullptr);
    if (pause != 0)
        Sleep(pause);
}
