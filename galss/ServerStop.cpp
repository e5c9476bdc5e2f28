// GALSS server stop.
#include "galss/ServerStop.h"

#include "galss/Paths.h"
#include "galss/ProcessWalk.h"
#include "galss/ServerSelection.h"
#include "kernel/Kernel.h"

#include <string>
#include <unistd.h>

BOOL CALLBACK TerminateGalssServerProc(DWORD processId, WORD /*task*/, LPCSTR path, LPARAM /*userValue*/) {
    if (!IsGalssServerToStop(path ? path : "", GetWindowsDir(), ::geteuid() == 0))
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
