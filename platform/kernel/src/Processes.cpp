// OpenProcess and TerminateProcess over the process source in force.
#include "kernel/Processes.h"

#include "ProcessSource.h"
#include "kernel/LastError.h"

#include <unistd.h>

// Opens and terminates processes through the process source in force, and reports the caller's own
// ids. OpenProcess stores the source in the process object, so TerminateProcess goes back to the
// one that opened the handle even if another has been installed since.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL, DWORD dwProcessId) {
    auto source = platform::currentProcessSource();
    auto process = std::make_shared<platform::ProcessObject>();
    process->source = source;
    if (DWORD error = source->open(dwProcessId, dwDesiredAccess, *process)) {
        SetLastError(error);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return platform::openHandle(std::move(process));
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    auto process = platform::objectAs<platform::ProcessObject>(hProcess);
    if (!process)
        return platform::failWith(ERROR_INVALID_HANDLE);
    // The rights recorded at opening decide, so a handle opened without PROCESS_TERMINATE is
    // refused before the source is asked.
    if (!(process->rights & PROCESS_TERMINATE))
        return platform::failWith(ERROR_ACCESS_DENIED);
    if (DWORD error = process->source->terminate(*process, uExitCode))
        return platform::failWith(error);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto process = platform::objectAs<platform::ProcessObject>(hHandle);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (!(process->rights & SYNCHRONIZE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return WAIT_FAILED;
    }
    DWORD error = ERROR_SUCCESS;
    const DWORD result = process->source->wait(*process, dwMilliseconds, error);
    if (result == WAIT_FAILED)
        SetLastError(error);
    return result;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}

DWORD GetCurrentThreadId() {
    // On Linux the main thread's id equals the process id, so there both functions return the same
    // number.
    return static_cast<DWORD>(::gettid());
}
