// The two process walks written the way a program of the platform writes them: the
// libraries loaded by name, the functions looked up by name.
#pragma once

#include "kernel/Handles.h"
#include "kernel/Modules.h"
#include "kernel/Processes.h"
#include "kernel/Psapi.h"
#include "kernel/Toolhelp.h"

#include <string>
#include <vector>

namespace kerneltest {

// An empty path means that the walk saw the process but could not learn its file.
struct WalkedProcess {
    DWORD pid;
    std::string path;
};

// The cast is unchecked, so Function must match the real signature. A name the module lacks gives
// a null pointer.
template <typename Function> Function lookUp(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(GetProcAddress(module, name));
}

// Fetches all ids first, then opens each process to ask for its first module's path.
inline std::vector<WalkedProcess> walkWithPsapi() {
    std::vector<WalkedProcess> walked;
    HMODULE psapi = LoadLibraryA("PSAPI.DLL");
    if (!psapi)
        return walked;
    auto enumProcesses = lookUp<PFN_ENUMPROCESSES>(psapi, "EnumProcesses");
    auto enumModules = lookUp<PFN_ENUMPROCESSMODULES>(psapi, "EnumProcessModules");
    auto moduleFileName = lookUp<PFN_GETMODULEFILENAMEEXA>(psapi, "GetModuleFileNameExA");
    std::vector<DWORD> ids(256);
    DWORD returned = 0;
    for (;;) {
        DWORD bytes = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        enumProcesses(ids.data(), bytes, &returned);
        // A full buffer may have left ids out, so only a smaller result ends the loop. With
        // exactly 256 processes, 1024 bytes come back for 1024 and the buffer is doubled once
        // more.
        if (returned < bytes)
            break;
        ids.resize(ids.size() * 2);
    }
    ids.resize(returned / sizeof(DWORD));
    for (DWORD id : ids) {
        // Cleared for each id, so a process that cannot be opened is still listed, with an empty
        // path.
        char path[MAX_PATH] = "";
        if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id)) {
            HMODULE first = nullptr;
            DWORD needed = 0;
            // There is room for one handle only, which is enough because the first module is the
            // program itself.
            if (enumModules(process, &first, sizeof first, &needed) &&
                moduleFileName(process, first, path, sizeof path) == 0)
                path[0] = '\0';
            CloseHandle(process);
        }
        walked.push_back({id, path});
    }
    FreeLibrary(psapi);
    return walked;
}

inline std::vector<WalkedProcess> walkWithToolhelp() {
    std::vector<WalkedProcess> walked;
    HMODULE kernel = LoadLibraryA("Kernel32.DLL");
    if (!kernel)
        return walked;
    auto snapshotOf = lookUp<PFN_CREATETOOLHELP32SNAPSHOT>(kernel, "CreateToolhelp32Snapshot");
    auto first = lookUp<PFN_PROCESS32FIRST>(kernel, "Process32First");
    auto next = lookUp<PFN_PROCESS32NEXT>(kernel, "Process32Next");
    HANDLE snapshot = snapshotOf(TH32CS_SNAPPROCESS, 0);
    // Failure is INVALID_HANDLE_VALUE here, not null as with OpenProcess.
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32 entry{};
        entry.dwSize = 296;
        for (BOOL more = first(snapshot, &entry); more; more = next(snapshot, &entry)) {
            walked.push_back({entry.th32ProcessID, entry.szExeFile});
            // Set again so that each call gets the same size, whatever the last one left in the
            // entry.
            entry.dwSize = 296;
        }
        CloseHandle(snapshot);
    }
    // Comes last, since the looked-up functions must not be called once the library is released.
    FreeLibrary(kernel);
    return walked;
}

} // namespace kerneltest
