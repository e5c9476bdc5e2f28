// Loading libraries at run time.
//
// LoadLibraryA with a bare name looks, in this order: in the registry of built-in
// modules (names matched without regard to case: "PSAPI.DLL", "VDMDBG.DLL",
// "Kernel32.DLL", and whatever tests register, see ModuleRegistry.h); for a shared
// object of exactly that file name in the program's folder; then in the Windows
// directory. Never in the current directory: a file planted there must not run in the
// program. A name with a folder loads that file alone.
//
// Loads are reference counted per module; each successful LoadLibraryA needs one
// FreeLibrary. All three calls are safe from many threads at once, also when one
// thread loads a library while another is still freeing it.
// Errors: ERROR_MOD_NOT_FOUND (126) when nothing of that name is found (or a library
// it needs is missing), ERROR_BAD_EXE_FORMAT (193) when the file found is not a
// loadable object, ERROR_PROC_NOT_FOUND (127) for a missing function.
#pragma once

#include "kernel/Types.h"

HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// Functions are looked up by exact name; ordinals are not supported (127).
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

// The file of a loaded module; with hModule NULL the program's own file. When the path
// does not fit in nSize characters with its null, the buffer gets the path cut to
// nSize - 1 characters and a null, the result is nSize and the last error is
// ERROR_INSUFFICIENT_BUFFER: callers loop with a bigger buffer until the result is
// less than nSize. (platform::programPath() gives the whole path at once.)
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

#define LoadLibrary LoadLibraryA
#define GetModuleFileName GetModuleFileNameA
