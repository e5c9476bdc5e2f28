// Named mutexes, the platform's way for programs to tell that another copy of
// themselves runs. A named mutex exists while some process holds a handle to it; the
// stand-in keeps it as a lock on a file of the user's runtime folder, so it ends with
// the last process that held it, however that process ended. Only existence is offered
// (creation and CloseHandle): nothing here waits for ownership. Folder locks mark a
// folder for every user at once.
#pragma once

#include "kernel/Files.h"
#include "kernel/Types.h"

#include <string>

// A handle to the mutex named `lpName` ("Local\" and "Global\" prefixes allowed, no other
// backslash), created when no process holds one. GetLastError() then tells which:
// ERROR_ALREADY_EXISTS when it existed, ERROR_SUCCESS when this call made it. Without a
// name, a mutex of this process alone. NULL on failure: ERROR_PATH_NOT_FOUND for a
// backslash in the name, ERROR_FILENAME_EXCED_RANGE past 260 characters,
// ERROR_ACCESS_DENIED when the runtime folder cannot be used safely.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
#define CreateMutex CreateMutexA

// Marks the folder `lpPathName` as in use by this process, for every process of every
// user that asks the same of that folder, however its path is written (".", "..",
// links): the mark is a lock on the folder itself, gone with the handle or with the
// process however it ends, and never held by the programs the process starts. A second
// handle, even in the same process, is refused while one is open. NULL on failure:
// ERROR_SHARING_VIOLATION when the folder is marked already, else why it could not be
// opened (ERROR_PATH_NOT_FOUND when the path names no folder, ERROR_ACCESS_DENIED).
HANDLE LockFolderA(LPCSTR lpPathName);
#define LockFolder LockFolderA

namespace platform {

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to a
// folder of the user's that nobody else may write, else /tmp/winkernel-<uid>, made with
// mode 0700 and checked the same way (a link, another owner or open modes are refused).
// Empty, with the last error set, when neither can be used.
std::string userRuntimeFolder();

} // namespace platform
