// Folder locks: one lock per folder whatever path leads to it, across processes and
// users, gone with a killed holder, and never inherited by a program started meanwhile.
#include "TempFolder.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kerneltest::TempFolder;
namespace fs = std::filesystem;

TEST(FolderLock, EveryPathToTheFolderMeetsTheOneLock) {
    TempFolder root;
    fs::create_directories(root / "windows/sub");
    fs::create_symlink(root / "windows", root / "link");
    const std::string canonical = root / "windows";
    HANDLE held = LockFolderA(canonical.c_str());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    for (const std::string& spelling :
         {canonical, root.path() + "/./windows", root / "windows/sub/..", root / "windows/", root / "link",
          root / "link/.", root.path() + "\\windows"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(LockFolderA(spelling.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    // Another folder is another lock; a closed handle frees the folder.
    HANDLE other = LockFolderA((root / "windows/sub").c_str());
    EXPECT_NE(other, nullptr);
    CloseHandle(other);
    EXPECT_TRUE(CloseHandle(held));
    HANDLE again = LockFolderA((root / "link").c_str());
    EXPECT_NE(again, nullptr);
    CloseHandle(again);

    EXPECT_EQ(LockFolderA((root / "missing").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    kerneltest::writeFile(root / "file", "not a folder");
    EXPECT_EQ(LockFolderA((root / "file").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(LockFolderA(nullptr), nullptr);
}

// A child holds the folder (as another user when this runs as root), then is killed.
TEST(FolderLock, AnotherProcessOfAnyUserMeetsItUntilItEnds) {
    TempFolder root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    const std::string folder = root / "windows";
    fs::create_directory(folder);
    const bool otherUser = ::geteuid() == 0;
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (otherUser && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(3);
        // First refused while the parent holds it, then the holder.
        char go = 0;
        (void)!::read(toChild[0], &go, 1);
        const bool refused = !LockFolderA(folder.c_str()) && GetLastError() == ERROR_SHARING_VIOLATION;
        char verdict = refused ? 'r' : 'n';
        (void)!::write(toParent[1], &verdict, 1);
        (void)!::read(toChild[0], &go, 1);
        verdict = LockFolderA(folder.c_str()) ? 'y' : 'n';
        (void)!::write(toParent[1], &verdict, 1);
        for (;;)
            ::pause();
    }
    HANDLE mine = LockFolderA(folder.c_str());
    ASSERT_NE(mine, nullptr);
    char verdict = 0;
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    ASSERT_EQ(::read(toParent[0], &verdict, 1), 1);
    EXPECT_EQ(verdict, 'r') << (otherUser ? "another user" : "another process") << " took a held folder";
    CloseHandle(mine);
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    ASSERT_EQ(::read(toParent[0], &verdict, 1), 1);
    EXPECT_EQ(verdict, 'y');
    EXPECT_EQ(LockFolderA(folder.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    HANDLE afterKill = LockFolderA(folder.c_str());
    EXPECT_NE(afterKill, nullptr) << "a killed holder must not keep the folder";
    CloseHandle(afterKill);
}

TEST(FolderLock, AProgramStartedMeanwhileDoesNotKeepIt) {
    TempFolder root;
    HANDLE held = LockFolderA(root.path().c_str());
    ASSERT_NE(held, nullptr);
    const std::intptr_t pid = _spawnl(_P_NOWAIT, "/bin/sleep", "sleep", "30", nullptr);
    ASSERT_GT(pid, 0);
    CloseHandle(held);
    HANDLE next = LockFolderA(root.path().c_str());
    EXPECT_NE(next, nullptr) << "the started program holds the folder";
    CloseHandle(next);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace
