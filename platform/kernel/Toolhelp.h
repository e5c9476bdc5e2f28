// The Toolhelp process walk of the built-in "Kernel32.DLL", over /proc. A program
// reaches it through LoadLibraryA("Kernel32.DLL") and GetProcAddress; the declarations
// are here for the record and the function types.
#pragma once

#include "kernel/Types.h"

#define TH32CS_SNAPPROCESS 0x00000002u

// One process of a snapshot: the 296-byte record of the platform's 32-bit layout.
// szExeFile holds the executable's full path (cut to 259 characters), or the process's
// name when its path cannot be read.
struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    CHAR szExeFile[MAX_PATH];
};
static_assert(sizeof(PROCESSENTRY32) == 296);
using LPPROCESSENTRY32 = PROCESSENTRY32*;

// A snapshot of the running processes (flags must hold TH32CS_SNAPPROCESS; the process
// id is ignored). INVALID_HANDLE_VALUE on failure. Close it with CloseHandle.
HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
// Both need lppe->dwSize set to at least sizeof(PROCESSENTRY32) (ERROR_BAD_LENGTH
// otherwise); FALSE with ERROR_NO_MORE_FILES after the last process.
BOOL WINAPI Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);
BOOL WINAPI Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe);

using PFN_CREATETOOLHELP32SNAPSHOT = HANDLE(WINAPI*)(DWORD, DWORD);
using PFN_PROCESS32FIRST = BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32);
using PFN_PROCESS32NEXT = BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32);
