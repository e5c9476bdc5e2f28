// The 16-bit task walk of the built-in "VDMDBG.DLL". This platform runs no 16-bit
// tasks, so the walk finds none and never calls the callback.
#pragma once

#include "kernel/Types.h"

// Called once per 16-bit task: thread id, module handle, task handle, module name,
// file name, the caller's value. Returns TRUE to end the walk.
using TASKENUMPROCEX = BOOL(WINAPI*)(DWORD dwThreadId, WORD hMod16, WORD hTask16, PSZ pszModName,
                                     PSZ pszFileName, LPARAM lpUserDefined);

// Walks the 16-bit tasks of one process; returns how many it visited (always 0 here).
INT WINAPI VDMEnumTaskWOWEx(DWORD dwProcessId, TASKENUMPROCEX fp, LPARAM lparam);

using PFN_VDMENUMTASKWOWEX = INT(WINAPI*)(DWORD, TASKENUMPROCEX, LPARAM);
