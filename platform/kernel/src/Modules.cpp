// LoadLibraryA, GetProcAddress, FreeLibrary and GetModuleFileNameA over the built-in
// registry and dlopen.
#include "kernel/Modules.h"

#include "BuiltinModule.h"
#include "kernel/LastError.h"
#include "kernel/Paths.h"

#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A module handed out by LoadLibraryA. The handle of a shared object is its dlopen
// handle; that of a built-in module the address of its registry entry.
struct LoadedModule {
    // Counts the loads not yet matched by FreeLibrary; the entry is erased when it reaches zero.
    int references = 0;
    // Set for a built-in module, while `library` is set for a shared object, never both. Sharing
    // ownership keeps the address used as the handle valid even after the registry has dropped the
    // module.
    std::shared_ptr<BuiltinModule> builtin;
    void* library = nullptr;
    // Empty for a built-in module, whose path GetModuleFileNameA makes up from its name.
    std::string path;
};

// Every dlopen made for a caller is matched by one dlclose, so the dynamic loader's
// own count keeps each library mapped exactly as long as some caller holds it; this
// table only tells which handles are valid. It is never held across dlopen or dlclose.
std::mutex g_loadedMutex;
std::map<HMODULE, LoadedModule>& loaded() {
    // Never destroyed: a worker may still free its library while the program ends.
    static auto* table = new std::map<HMODULE, LoadedModule>;
    return *table;
}

HMODULE addReference(HMODULE handle, std::shared_ptr<BuiltinModule> builtin, void* library,
                     const std::string& path) {
    std::lock_guard lock(g_loadedMutex);
    // A handle not seen before gets a fresh entry with zero references, and only then are the
    // fields filled in. dlopen returns the same handle for a library that is already open, so a
    // later load just raises the count and the first path is kept.
    LoadedModule& module = loaded()[handle];
    if (module.references++ == 0) {
        module.builtin = std::move(builtin);
        module.library = library;
        module.path = path;
    }
    return handle;
}

bool isElf(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char magic[4] = {};
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape. A file shorter than four bytes fails the length test.
    bool elf = ::read(fd, magic, sizeof magic) == 4 && std::memcmp(magic,
                                                                   "\x7f"
                                                                   "ELF",
                                                                   4) == 0;
    ::close(fd);
    return elf;
}

// The loader's complaint, told apart the way the platform's codes are.
DWORD loadError(const std::string& path, const char* message) {
    // The file itself is looked at first, so one that cannot be opened or is not ELF is a bad
    // format whatever the loader said. Since LoadLibraryA has already found the file, a later
    // "cannot open" message normally concerns a library it depends on.
    if (!isElf(path))
        return ERROR_BAD_EXE_FORMAT;
    std::string text = message ? message : "";
    if (text.find("undefined symbol") != std::string::npos)
        return ERROR_PROC_NOT_FOUND;
    if (text.find("cannot open shared object file") != std::string::npos)
        return ERROR_MOD_NOT_FOUND;
    return ERROR_BAD_EXE_FORMAT;
}

HMODULE loadFile(const std::string& path) {
    // RTLD_NOW resolves every undefined symbol during the load, so a missing function fails here,
    // where loadError can report it, and not at its first call. RTLD_LOCAL keeps the library's
    // symbols from serving libraries loaded later.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        SetLastError(loadError(path, ::dlerror()));
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return addReference(static_cast<HMODULE>(library), nullptr, library, path);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

} // namespace platform

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A name with a separator is taken as a path and nothing else is searched: "PSAPI.DLL" finds
    // the built-in module, but ".\PSAPI.DLL" becomes "./PSAPI.DLL" and must be a file.
    if (!platform::isBareName(lpLibFileName)) {
        std::string path = platform::nativePath(lpLibFileName);
        if (!platform::isRegularFile(path)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        return platform::loadFile(path);
    }
    // Built-in modules come before the folders, so a file of the same name beside the program does
    // not replace one.
    if (auto builtin = platform::findBuiltinModule(lpLibFileName)) {
        ++builtin->loads;
        // The address is taken before the call below moves `builtin` away, because the order in
        // which arguments are evaluated is not fixed.
        auto handle = reinterpret_cast<HMODULE>(builtin.get());
        SetLastError(ERROR_SUCCESS);
        return platform::addReference(handle, std::move(builtin), nullptr, {});
    }
    // The program's folder, then the Windows directory; never the current directory.
    for (const std::string& folder : {platform::programDirectory(), platform::windowsDirectory()}) {
        // windowsDirectory can be empty, and joining a name to an empty folder would give a path
        // in the root, such as "/x.dll".
        if (folder.empty())
            continue;
        std::string path = platform::joinPath(folder, lpLibFileName);
        // The first file found settles the search: if it fails to load, the next folder is not
        // tried.
        if (platform::isRegularFile(path))
            return platform::loadFile(path);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    std::shared_ptr<platform::BuiltinModule> builtin;
    void* library = nullptr;
    {
        std::lock_guard lock(platform::g_loadedMutex);
        auto it = platform::loaded().find(hModule);
        if (it == platform::loaded().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Copying the shared pointer under the lock keeps the exports alive if another thread
        // frees the module during the lookup below.
        builtin = it->second.builtin;
        library = it->second.library;
    }
    // On Windows a value below 0x10000 is an ordinal and not a pointer to text. It is turned away
    // before anything reads it as a string, and so is null.
    if (reinterpret_cast<std::uintptr_t>(lpProcName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    FARPROC function = nullptr;
    if (builtin) {
        auto it = builtin->exports.find(lpProcName);
        if (it != builtin->exports.end())
            function = it->second;
    } else {
        function = reinterpret_cast<FARPROC>(::dlsym(library, lpProcName));
    }
    SetLastError(function ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND);
    return function;
}

BOOL FreeLibrary(HMODULE hLibModule) {
    void* library = nullptr;
    {
        std::lock_guard lock(platform::g_loadedMutex);
        auto it = platform::loaded().find(hLibModule);
        if (it == platform::loaded().end())
            return platform::failWith(ERROR_INVALID_HANDLE);
        // Copied out because the entry may be erased just below. dlclose runs after the lock is
        // released, since it can run the library's destructors, and one that called back into
        // these functions would block on the mutex.
        library = it->second.library;
        if (it->second.builtin)
            ++it->second.builtin->frees;
        if (--it->second.references == 0)
            platform::loaded().erase(it);
    }
    if (library)
        ::dlclose(library);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    // A null handle stands for the program itself, which has no entry in the table.
    if (!hModule) {
        path = platform::programPath();
    } else {
        std::lock_guard lock(platform::g_loadedMutex);
        auto it = platform::loaded().find(hModule);
        if (it == platform::loaded().end()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // A built-in module has no file, so it is reported as if it lay in the Windows directory:
        // with WINDIR=/opt/win, PSAPI.DLL gives "/opt/win/PSAPI.DLL".
        path = it->second.builtin ? platform::joinPath(platform::windowsDirectory(), it->second.builtin->name)
                                  : it->second.path;
    }
    return platform::copyTruncating(path, lpFilename, nSize);
}
