// The process's handle table.
#include "kernel/Handles.h"

#include "kernel/LastError.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

std::mutex g_handleMutex;
std::map<std::uintptr_t, std::shared_ptr<KernelObject>>& handles() {
    static std::map<std::uintptr_t, std::shared_ptr<KernelObject>> table;
    return table;
}
// Multiples of 4 from 0x1000: never NULL, never INVALID_HANDLE_VALUE, never reused.
std::uintptr_t g_nextHandle = 0x1000;

} // namespace

HANDLE openHandle(std::shared_ptr<KernelObject> object) {
    std::lock_guard lock(g_handleMutex);
    std::uintptr_t value = g_nextHandle;
    g_nextHandle += 4;
    handles().emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> objectOf(HANDLE handle) {
    std::lock_guard lock(g_handleMutex);
    auto it = handles().find(reinterpret_cast<std::uintptr_t>(handle));
    return it == handles().end() ? nullptr : it->second;
}

} // namespace platform

BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<platform::KernelObject> object;
    {
        std::lock_guard lock(platform::g_handleMutex);
        auto it = platform::handles().find(reinterpret_cast<std::uintptr_t>(hObject));
        if (it == platform::handles().end())
            return platform::failWith(ERROR_INVALID_HANDLE);
        object = std::move(it->second);
        platform::handles().erase(it);
    }
    // The object (a pidfd, say) is released here, outside the table's lock.
    object.reset();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
