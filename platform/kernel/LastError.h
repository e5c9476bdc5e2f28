// The per-thread last-error code every failing platform call sets, and the one table
// that turns a POSIX errno into the platform's code.
#pragma once

#include "kernel/Types.h"

#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_OUTOFMEMORY 14u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_BAD_LENGTH 24u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_HANDLE_EOF 38u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BROKEN_PIPE 109u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_DIR_NOT_EMPTY 145u
#define ERROR_BUSY 170u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_BAD_EXE_FORMAT 193u
#define ERROR_ENVVAR_NOT_FOUND 203u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_NO_MORE_FILES 18u
#define ERROR_MORE_DATA 234u
#define ERROR_PARTIAL_COPY 299u
#define ERROR_NOT_ENOUGH_QUOTA 1816u
#define ERROR_CANT_RESOLVE_FILENAME 1921u
#define ERROR_TIMEOUT 1460u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_TLW_WITH_WSCHILD 1406u
#define ERROR_CANNOT_FIND_WND_CLASS 1407u
#define ERROR_CLASS_ALREADY_EXISTS 1410u
#define ERROR_CLASS_DOES_NOT_EXIST 1411u
#define ERROR_CONTROL_ID_NOT_FOUND 1421u
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814u
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813u

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

namespace platform {

// The platform's code for a POSIX errno value.
DWORD errorFromErrno(int err);

// Sets the last error from errno (or the given value) and returns FALSE, so a failing
// call can end with `return failWithErrno();`.
BOOL failWithErrno(int err);
BOOL failWith(DWORD code);
// The same for calls whose failure is another value: `return failWith(code, nullptr);`.
template <typename T> T failWith(DWORD code, T failed) {
    SetLastError(code);
    return failed;
}

} // namespace platform
