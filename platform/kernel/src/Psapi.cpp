// The process-status functions of "PSAPI.DLL".
#include "kernel/Psapi.h"

#include "ProcessSource.h"
#include "kernel/LastError.h"
#include "kernel/Paths.h"
#include "kernel/Processes.h"

#include <algorithm>

namespace {

// The one module of every process: its executable, at the classic image base.
const HMODULE kMainModule = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x400000));

} // namespace

BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded) {
    // A null array is allowed only with cb 0, where nothing is copied into it.
    if (!lpcbNeeded || (!lpidProcess && cb > 0))
        return platform::failWith(ERROR_INVALID_PARAMETER);
    std::vector<DWORD> ids = platform::currentProcessSource()->processIds(cb);
    // Only whole ids are stored and the rest are dropped without an error: cb 10 has room for 2
    // ids, and the size reported is 8. That size is what was stored, not what all ids would take,
    // so a completely filled buffer may mean there are more.
    std::size_t count = std::min<std::size_t>(ids.size(), cb / sizeof(DWORD));
    std::copy_n(ids.begin(), count, lpidProcess);
    *lpcbNeeded = static_cast<DWORD>(count * sizeof(DWORD));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded) {
    auto process = platform::objectAs<platform::ProcessObject>(hProcess);
    if (!process)
        return platform::failWith(ERROR_INVALID_HANDLE);
    const DWORD needed = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
    // Both rights must have been granted when the process was opened; one alone is refused.
    if ((process->rights & needed) != needed)
        return platform::failWith(ERROR_ACCESS_DENIED);
    // The path is empty for kernel threads and for processes that had already ended when opened,
    // so there is no module to report.
    if (process->exePath.empty())
        return platform::failWith(ERROR_PARTIAL_COPY);
    if (!lpcbNeeded)
        return platform::failWith(ERROR_INVALID_PARAMETER);
    // Only a whole handle is stored: a smaller buffer gets nothing written into it.
    if (lphModule && cb >= sizeof(HMODULE))
        lphModule[0] = kMainModule;
    *lpcbNeeded = sizeof(HMODULE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetModuleFileNameExA(HANDLE hProcess, HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    auto process = platform::objectAs<platform::ProcessObject>(hProcess);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Either query right will do here, but reading memory is needed as well. EnumProcessModules is
    // stricter and does not accept the limited query right.
    if (!(process->rights & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) ||
        !(process->rights & PROCESS_VM_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // A null module stands for the executable itself, the same as the one handle
    // EnumProcessModules gives out.
    if (hModule && hModule != kMainModule) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (process->exePath.empty()) {
        SetLastError(ERROR_PARTIAL_COPY);
        return 0;
    }
    return platform::copyTruncating(process->exePath, lpFilename, nSize);
}
