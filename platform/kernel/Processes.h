// Opening and ending other processes.
//
// OpenProcess gives a real handle (a pidfd) to a running process. It fails as the
// platform does: ERROR_INVALID_PARAMETER when no process has that id, and
// ERROR_ACCESS_DENIED when the caller lacks the rights asked for (PROCESS_TERMINATE:
// permission to signal it; PROCESS_QUERY_INFORMATION / PROCESS_VM_READ: permission to
// read its executable's path).
//
// TerminateProcess ends the process at once (SIGKILL) and returns without waiting for
// it to be gone. This platform cannot hand another process an exit code: its parent
// sees it killed by signal 9 (WIFSIGNALED, WTERMSIG == SIGKILL; a shell reports 137),
// whatever uExitCode asked for.
//
// WaitForSingleObject on a process handle (opened with SYNCHRONIZE) waits for the process
// to have ended: by then its open files are closed, so a socket it listened on no longer
// answers.
//
// While a test's process table is in force (kernel/testing/ProcessTable.h), both work on that table.
#pragma once

#include "kernel/Types.h"

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define SYNCHRONIZE 0x00100000u
#define PROCESS_ALL_ACCESS 0x001F0FFFu

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// Needs a handle opened with PROCESS_TERMINATE (else ERROR_ACCESS_DENIED); a process
// that has already ended also gives ERROR_ACCESS_DENIED.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);

// WAIT_OBJECT_0 once the process has ended (at once for one already gone), WAIT_TIMEOUT
// when it still runs after dwMilliseconds (INFINITE: no limit). WAIT_FAILED with
// ERROR_INVALID_HANDLE for a handle that is not a process's, ERROR_ACCESS_DENIED for one
// opened without SYNCHRONIZE.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
