// Stopping the GALSS server: the first process whose main module is galsvw32.exe is
// terminated, then the server's stop command is started without waiting for it.
#pragma once

#include "kernel/Types.h"

// The ProcessEnumProc that terminates the first GALSS server found.
BOOL CALLBACK TerminateGalssServerProc(DWORD processId, WORD task, LPCSTR path, LPARAM userValue);

// Given a pause (ms), sleeps that long after each of the two steps.
void StopGalssServer(DWORD pause = 0);
