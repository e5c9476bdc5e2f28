// Last-error storage and the errno table.
#include "kernel/LastError.h"

#include <cerrno>

namespace {
// Keeps one error code per thread and translates errno values into the platform's codes. A
// function that fails calls failWith or failWithErrno, which store the code and return FALSE, so
// reporting and leaving fit in one return statement. The caller must read the code with
// GetLastError on the same thread, before another call there replaces it.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}

namespace platform {

// Several errno values share one code, so the mapping cannot be reversed: EROFS and EISDIR both
// become ERROR_ACCESS_DENIED. A value not listed becomes ERROR_INVALID_FUNCTION, so a nonzero
// errno never turns into ERROR_SUCCESS.
DWORD errorFromErrno(int err) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
        return ERROR_BUSY;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case ESRCH:
        return ERROR_INVALID_PARAMETER;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case ENOSYS:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

BOOL failWithErrno(int err) {
    SetLastError(errorFromErrno(err));
    return FALSE;
}

BOOL failWith(DWORD code) {
    SetLastError(code);
    return FALSE;
}

} // namespace platform
