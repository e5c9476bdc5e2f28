// A walk over the running processes for both platform families: PSAPI (with the
// 16-bit tasks of each NTVDM through VDMDBG) on the NT family, Toolhelp on the 95
// family. The libraries are loaded and their functions looked up on each walk.
#pragma once

#include "kernel/Types.h"

// Called for each process (task 0) and each 16-bit task (its NTVDM's id). The path is
// empty when it cannot be read. Returns non-zero to go on, 0 to stop the walk.
typedef BOOL(CALLBACK* ProcessEnumProc)(DWORD processId, WORD task, LPCSTR path, LPARAM userValue);

// Handed through the 16-bit task enumeration of one NTVDM process.
struct VdmTaskContext {
    DWORD dwProcessId;
    ProcessEnumProc lpfnCallback;
    LPARAM lUserValue;
    BOOL bStop;
};

// True when the walk ran (to its end or until the callback stopped it); false when it
// failed before visiting any process.
BOOL EnumerateProcesses(ProcessEnumProc callback, LPARAM userValue);

// The task callback of VDMEnumTaskWOWEx; `context` is the address of a VdmTaskContext.
// Returns TRUE to end the task enumeration.
BOOL WINAPI VdmTaskProc(DWORD threadId, WORD module16, WORD task16, LPSTR moduleName, LPSTR fileName,
                        LPARAM context);
