/*
 * Checks how errno values turn into platform error codes, and that the last error belongs to the
 * thread that set it.
 */
#include "kernel/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

TEST(LastError, ErrnoTableGivesThePlatformCodes) {
    struct Case {
        int err;
        DWORD code;
    } cases[] = {{ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND},
                 {EACCES, ERROR_ACCESS_DENIED},  {EEXIST, ERROR_ALREADY_EXISTS},
                 {ENOSPC, ERROR_DISK_FULL},      {ENOEXEC, ERROR_BAD_EXE_FORMAT}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::errorFromErrno(c.err), c.code) << c.err;
}

TEST(LastError, IsKeptPerThread) {
    SetLastError(ERROR_DISK_FULL);
    std::thread other([] {
        // A new thread starts with ERROR_SUCCESS although its creator has just set
        // ERROR_DISK_FULL, and what it sets itself must not show in the creator.
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        SetLastError(ERROR_ACCESS_DENIED);
    });
    other.join();
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}
