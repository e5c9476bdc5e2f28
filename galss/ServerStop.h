// Stopping the GALSS server: the first process whose main module is galsvw32.exe is
// terminated, then the server's stop command is run. Both are waited for, within a bound,
// so that the next reader call starts a server of its own, with the settings of now.
#pragma once

#include "kernel/Types.h"

// What TerminateGalssServerProc did, when its user value points at one of these.
struct TerminatedServer {
    DWORD processId = 0;
    HANDLE process = nullptr; // open, for the caller to wait on and close
};

// The ProcessEnumProc that terminates the first GALSS server found. The user value is 0
// or the address of a TerminatedServer.
BOOL CALLBACK TerminateGalssServerProc(DWORD processId, WORD task, LPCSTR path, LPARAM userValue);

// Given a pause (ms), sleeps that long after each of the two steps. Returns 0, or the id
// of the server it terminated when that one has still not ended.
DWORD StopGalssServer(DWORD pause = 0);
