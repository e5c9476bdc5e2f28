// Process enumeration through the platform's process libraries, loaded at run time.
#include "galss/ProcessWalk.h"

#include "kernel/Kernel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Hands each running process to the caller's callback, choosing the walk by the platform id that
// GetVersionExA reports. WalkNt takes ids from PSAPI, reads each path through MainModulePath and,
// for an NTVDM process, lists its 16-bit tasks through VdmTaskProc, which forwards them to the
// same callback; WalkToolhelp steps through a snapshot instead. A zero from the callback ends
// either walk, which still returns TRUE. FALSE comes only from failures ahead of the first visit,
// and the libraries loaded so far are freed on those paths too.
typedef BOOL(WINAPI* PFN_EnumProcesses)(DWORD* ids, DWORD bytes, DWORD* returned);
typedef BOOL(WINAPI* PFN_EnumProcessModules)(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* needed);
typedef DWORD(WINAPI* PFN_GetModuleFileNameExA)(HANDLE process, HMODULE module, LPSTR path, DWORD size);
typedef BOOL(WINAPI* PFN_TaskEnumProcEx)(DWORD threadId, WORD module16, WORD task16, LPSTR moduleName,
                                         LPSTR fileName, LPARAM userValue);
typedef INT(WINAPI* PFN_VDMEnumTaskWOWEx)(DWORD processId, PFN_TaskEnumProcEx callback, LPARAM userValue);
typedef HANDLE(WINAPI* PFN_CreateToolhelp32Snapshot)(DWORD flags, DWORD processId);
typedef BOOL(WINAPI* PFN_Process32)(HANDLE snapshot, PROCESSENTRY32* entry);

constexpr DWORD PROCESS_ENTRY_SIZE = 296;
constexpr DWORD SNAP_PROCESSES = 2; // TH32CS_SNAPPROCESS

// Gives null when the library has no function of that name, so callers test each result before any
// call.
template <typename F> F Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
}

bool EndsWithNtvdm(const std::string& path) {
    static const char tail[] = "NTVDM.EXE";
    // sizeof counts the terminator, so n is 10 - 1 = 9.
    const std::size_t n = sizeof(tail) - 1;
    if (path.size() < n)
        return false;
    // The cast matters: toupper is undefined for the negative values a plain char can hold in
    // accented paths.
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(path[path.size() - n + i])) != tail[i])
            return false;
    return true;
}

// The main module's path of one process, whole; empty when it cannot be read.
std::string MainModulePath(DWORD id, PFN_EnumProcessModules enumModules,
                           PFN_GetModuleFileNameExA moduleName) {
    std::string path;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    // A process that cannot be opened yields an empty path, and WalkNt still reports its id.
    if (!process)
        return path;
    HMODULE first = nullptr;
    DWORD needed = 0;
    // The array has room for one handle only; the first module listed is the process's executable.
    if (enumModules(process, &first, sizeof(first), &needed)) {
        // 260 characters first, as the platform's paths usually fit; longer ones grow.
        std::vector<char> buffer(MAX_PATH);
        for (;;) {
            DWORD length = moduleName(process, first, buffer.data(), static_cast<DWORD>(buffer.size()));
            // A cut path fills the buffer, so a result is accepted only with room to spare: at
            // size 260 a length of 258 passes and 259 retries with 520. Length 0, a failure, also
            // passes and leaves the path empty. Doubling from 260 ends at 33280, the first size
            // past the limit.
            if (length + 1 < buffer.size() || buffer.size() >= 32768) {
                // The minimum keeps assign inside the buffer whatever length was reported.
                path.assign(buffer.data(), std::min<std::size_t>(length, buffer.size()));
                break;
            }
            buffer.resize(buffer.size() * 2);
        }
    }
    CloseHandle(process);
    return path;
}

BOOL WalkNt(ProcessEnumProc callback, LPARAM userValue) {
    HMODULE psapi = LoadLibraryA("PSAPI.DLL");
    if (!psapi)
        return FALSE;
    HMODULE vdmdbg = LoadLibraryA("VDMDBG.DLL");
    if (!vdmdbg) {
        FreeLibrary(psapi);
        return FALSE;
    }
    auto unload = [&] {
        FreeLibrary(vdmdbg);
        FreeLibrary(psapi);
    };
    auto enumProcesses = Lookup<PFN_EnumProcesses>(psapi, "EnumProcesses");
    auto enumModules = Lookup<PFN_EnumProcessModules>(psapi, "EnumProcessModules");
    auto moduleName = Lookup<PFN_GetModuleFileNameExA>(psapi, "GetModuleFileNameExA");
    auto enumTasks = Lookup<PFN_VDMEnumTaskWOWEx>(vdmdbg, "VDMEnumTaskWOWEx");
    if (!enumProcesses || !enumModules || !moduleName || !enumTasks) {
        unload();
        return FALSE;
    }

    // The id list, doubled until the call leaves room to spare.
    HANDLE heap = GetProcessHeap();
    DWORD size = 1024;
    DWORD returned = 0;
    DWORD* ids = nullptr;
    for (;;) {
        ids = static_cast<DWORD*>(HeapAlloc(heap, 0, size));
        if (!ids) {
            unload();
            return FALSE;
        }
        if (!enumProcesses(ids, size, &returned)) {
            HeapFree(heap, 0, ids);
            unload();
            return FALSE;
        }
        // EnumProcesses does not report a short buffer; a completely filled one is the only sign.
        // 1024 bytes hold 256 ids, so 200 processes return 800 and end the loop, while 256 or more
        // return 1024 and retry with 2048.
        if (returned != size)
            break;
        HeapFree(heap, 0, ids);
        size *= 2;
    }

    const DWORD count = returned / sizeof(DWORD);
    for (DWORD i = 0; i < count; ++i) {
        const DWORD id = ids[i];
        std::string path = MainModulePath(id, enumModules, moduleName);
        // Leaves by break, not return, so the id list and both libraries are still released below.
        if (!callback(id, 0, path.c_str(), userValue))
            break;
        if (EndsWithNtvdm(path)) {
            // Lives on this stack frame, which is enough because the tasks are enumerated before
            // enumTasks returns.
            VdmTaskContext context{id, callback, userValue, FALSE};
            enumTasks(id, reinterpret_cast<PFN_TaskEnumProcEx>(&VdmTaskProc),
                      reinterpret_cast<LPARAM>(&context));
            // Carries a stop asked for during the task enumeration out to the process loop.
            if (context.bStop)
                break;
        }
    }
    HeapFree(heap, 0, ids);
    unload();
    return TRUE;
}

BOOL WalkToolhelp(ProcessEnumProc callback, LPARAM userValue) {
    HMODULE kernel = LoadLibraryA("Kernel32.DLL");
    if (!kernel)
        return FALSE;
    auto snapshotOf = Lookup<PFN_CreateToolhelp32Snapshot>(kernel, "CreateToolhelp32Snapshot");
    auto first = Lookup<PFN_Process32>(kernel, "Process32First");
    auto next = Lookup<PFN_Process32>(kernel, "Process32Next");
    if (!snapshotOf || !first || !next) {
        FreeLibrary(kernel);
        return FALSE;
    }
    HANDLE snapshot = snapshotOf(SNAP_PROCESSES, 0);
    // The snapshot call signals failure with INVALID_HANDLE_VALUE, so a null test would miss it.
    if (snapshot == INVALID_HANDLE_VALUE) {
        FreeLibrary(kernel);
        return FALSE;
    }
    PROCESSENTRY32 entry;
    std::memset(&entry, 0, sizeof(entry));
    // Process32First requires the size to be filled in beforehand.
    entry.dwSize = PROCESS_ENTRY_SIZE;
    if (first(snapshot, &entry)) {
        for (;;) {
            if (!callback(entry.th32ProcessID, 0, entry.szExeFile, userValue))
                break;
            // Set again because the previous call may have changed it.
            entry.dwSize = PROCESS_ENTRY_SIZE;
            if (!next(snapshot, &entry))
                break;
        }
    }
    // The snapshot is a handle like any other: closed, so repeated walks leak nothing.
    CloseHandle(snapshot);
    FreeLibrary(kernel);
    return TRUE;
}

} // namespace

BOOL WINAPI VdmTaskProc(DWORD /*threadId*/, WORD /*module16*/, WORD task16, LPSTR /*moduleName*/,
                        LPSTR fileName, LPARAM context) {
    auto* ctx = reinterpret_cast<VdmTaskContext*>(context);
    // The two conventions are opposite: the callback returns 0 to stop, while this function
    // returns TRUE to stop. A null file name is passed on as an empty string.
    if (!ctx->lpfnCallback(ctx->dwProcessId, task16, fileName ? fileName : "", ctx->lUserValue)) {
        ctx->bStop = TRUE;
        return TRUE;
    }
    return FALSE;
}

BOOL EnumerateProcesses(ProcessEnumProc callback, LPARAM userValue) {
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof(version));
    // GetVersionExA uses this size to tell which structure it was given, so it must be set before
    // the call.
    version.dwOSVersionInfoSize = 148;
    if (!GetVersionExA(&version))
        return FALSE;
    switch (version.dwPlatformId) {
    case 2: // VER_PLATFORM_WIN32_NT
        return WalkNt(callback, userValue);
    case 1: // VER_PLATFORM_WIN32_WINDOWS
        return WalkToolhelp(callback, userValue);
    default:
        return FALSE;
    }
}
