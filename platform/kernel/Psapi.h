// The process-status functions of the built-in "PSAPI.DLL", over /proc. A program
// reaches them the platform's way, through LoadLibraryA("PSAPI.DLL") and
// GetProcAddress with the names below; the declarations are here for the function
// types and for direct calls.
#pragma once

#include "kernel/Types.h"

// Fills `lpidProcess` with as many process ids as `cb` bytes hold and sets
// *lpcbNeeded to the bytes filled. When that equals `cb` the list may be cut short:
// ask again with a bigger buffer.
BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded);
// Each process has one module here: its executable. Needs a handle opened with
// PROCESS_QUERY_INFORMATION and PROCESS_VM_READ. Sets *lpcbNeeded to the bytes the
// whole list needs (sizeof(HMODULE)) and stores the handle only when `cb` has room for
// it; with less room the call still succeeds and a NULL module handle, which
// GetModuleFileNameExA also takes for the executable, serves as well. Fails with
// ERROR_PARTIAL_COPY when the executable's path cannot be read.
BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded);
// The executable's full path (hModule NULL or from EnumProcessModules). Cut to fit as
// GetModuleFileNameA does: result nSize and ERROR_INSUFFICIENT_BUFFER when cut.
DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, LPSTR lpFilename, DWORD nSize);

#define GetModuleFileNameEx GetModuleFileNameExA

using PFN_ENUMPROCESSES = BOOL(WINAPI*)(DWORD*, DWORD, LPDWORD);
using PFN_ENUMPROCESSMODULES = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, LPDWORD);
using PFN_GETMODULEFILENAMEEXA = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);
