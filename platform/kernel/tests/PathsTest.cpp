/*
 * Checks how the Windows directory and the program's own path are worked out and how they are
 * handed over in buffers of a caller's size. The two differ when the buffer is short:
 * GetWindowsDirectoryA leaves it alone and returns the size needed, while GetModuleFileNameA fills
 * it with a cut path and returns the buffer's size. ScopedEnv and ScopedProgramPath supply the
 * inputs.
 */
#include "kernel/Paths.h"
#include "kernel/LastError.h"
#include "kernel/Modules.h"
#include "kernel/Profile.h"
#include "kernel/testing/KernelSeams.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using kerneltest::ScopedEnv;

TEST(Paths, WindowsDirectoryReportsTheSizeItNeedsWhenTheBufferIsShort) {
    // Backslashes become slashes and the trailing one is dropped, which leaves "/srv/win/system",
    // 15 characters.
    ScopedEnv env("WINDIR", "/srv/win\\system\\");
    char small[8] = "unused";
    EXPECT_EQ(GetWindowsDirectoryA(small, sizeof small), 16u) << "15 characters and the null";
    EXPECT_STREQ(small, "unused");
    // Room for the characters but not for the null, so this still counts as too short.
    char oneShort[15];
    EXPECT_EQ(GetWindowsDirectoryA(oneShort, sizeof oneShort), 16u);
    char enough[16];
    EXPECT_EQ(GetWindowsDirectoryA(enough, sizeof enough), 15u);
    EXPECT_STREQ(enough, "/srv/win/system");
}

TEST(Paths, WindowsDirectoryHasADefault) {
    ScopedEnv windir("WINDIR", nullptr);
    ScopedEnv home("HOME", "/home/op");
    EXPECT_EQ(platform::windowsDirectory(), "/home/op/.local/share/windows");
}

TEST(Paths, NoWindowsDirectoryWithoutWindirOrHome) {
    // No shared default under /tmp that another user could make first.
    ScopedEnv windir("WINDIR", nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(platform::windowsDirectory(), "");
    char buffer[256] = "unused";
    SetLastError(0);
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    EXPECT_STREQ(buffer, "unused");
    // Nothing is written at the root instead.
    EXPECT_FALSE(WritePrivateProfileStringA("CANAL1", "Index", "3", "galss.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(Paths, ModuleFileNameIsCutOnlyWithAnErrorAndCallersCanLoopForTheWholePath) {
    std::string longPath = "/opt/" + std::string(300, 'd') + "/MajLecteur";
    platform::ScopedProgramPath program(longPath);

    std::string buffer(256, '\0');
    SetLastError(0);
    // The cut text is 255 characters and a null, yet the return value is the full 256.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), 256), 256u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(buffer.c_str()), longPath.substr(0, 255));

    DWORD n = 0;
    // The path has 5 + 300 + 11 = 316 characters, so sizes 64, 128 and 256 come back full and 512
    // ends the loop.
    for (DWORD size = 64;; size *= 2) {
        buffer.assign(size, '\0');
        n = GetModuleFileNameA(nullptr, buffer.data(), size);
        // A result equal to size means the path was cut; only a smaller one is a whole path.
        if (n < size)
            break;
    }
    EXPECT_EQ(buffer.substr(0, n), longPath);
    EXPECT_EQ(platform::programDirectory(), "/opt/" + std::string(300, 'd'));
}

TEST(Paths, ProgramPathIsTheRunningExecutable) {
    char buffer[4096];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::string(buffer, n).find("kernel_tests"), std::string::npos);
}
