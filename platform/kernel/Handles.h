// Kernel handles: what OpenProcess, CreateToolhelp32Snapshot and their kind return, and
// CloseHandle. A handle stands for a shared kernel object; closing the handle drops
// the handle's share. Handle values are never reused within a process.
#pragma once

#include "kernel/Types.h"

#include <memory>

// FALSE with ERROR_INVALID_HANDLE for a value that is not an open handle.
BOOL CloseHandle(HANDLE hObject);

namespace platform {

// What a handle stands for. Other houses derive their own kinds.
class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// A new handle for `object`.
HANDLE openHandle(std::shared_ptr<KernelObject> object);

// The object behind `handle` if it is open and of kind T; null otherwise.
std::shared_ptr<KernelObject> objectOf(HANDLE handle);
template <typename T> std::shared_ptr<T> objectAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(objectOf(handle));
}

} // namespace platform
