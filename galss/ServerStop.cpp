// GALSS server stop.
#include "galss/ServerStop.h"

#include "galss/Paths.h"
#include "galss/ProcessWalk.h"
#include "galss/ServerSelection.h"
#include "kernel/Kernel.h"

#include <cstdint>
#include <string>
#include <unistd.h>

namespace {

// A terminated process goes at once unless the machine is very busy; one that is still
// there after this will not go. The stop command itself waits up to 2 s for a server.
constexpr DWORD SERVER_END_WAIT_MS = 5000;
constexpr DWORD STOP_COMMAND_WAIT_MS = 5000;

// Waits for the stop command to be done, so that the next walk cannot take it for the
// server; one that outstays its time is ended.
void WaitForStopCommand(std::intptr_t commandId) {
    if (commandId <= 0)
        return;
    HANDLE command = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(commandId));
    if (!command)
        return; // already done
    if (WaitForSingleObject(command, STOP_COMMAND_WAIT_MS) == WAIT_TIMEOUT && TerminateProcess(command, 0))
        WaitForSingleObject(command, SERVER_END_WAIT_MS);
    CloseHandle(command);
}

} // namespace

BOOL CALLBACK TerminateGalssServerProc(DWORD processId, WORD /*task*/, LPCSTR path, LPARAM userValue) {
    if (!IsGalssServerToStop(path ? path : "", GetWindowsDir(), ::geteuid() == 0))
        return 1;
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, TRUE, processId);
    if (process) {
        auto* terminated = reinterpret_cast<TerminatedServer*>(userValue);
        if (TerminateProcess(process, 0) && terminated) {
            terminated->processId = processId;
            terminated->process = process; // the caller waits on it and closes it
        } else {
            CloseHandle(process);
        }
    }
    return 0;
}

DWORD StopGalssServer(DWORD pause) {
    TerminatedServer terminated;
    EnumerateProcesses(TerminateGalssServerProc, reinterpret_cast<LPARAM>(&terminated));
    // The next reader call must not reach the server just terminated: it would still
    // answer, with the settings it read when it started.
    DWORD stillRunning = 0;
    if (terminated.process) {
        if (WaitForSingleObject(terminated.process, SERVER_END_WAIT_MS) != WAIT_OBJECT_0)
            stillRunning = terminated.processId;
        CloseHandle(terminated.process);
    }
    if (pause != 0)
        Sleep(pause);
    // The stop command is the server program of the Windows directory, named by its full
    // path: a bare name would start whatever file of that name the current folder holds.
    std::string server = GetWindowsDir() + "\\galsvw32.exe";
    WaitForStopCommand(_spawnl(_P_NOWAIT, server.c_str(), "galsvw32.exe", "-k", nullptr));
    if (pause != 0)
        Sleep(pause);
    return stillRunning;
}
