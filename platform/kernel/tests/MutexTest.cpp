// Named mutexes: existence while any handle is open, in this process or another; the end
// of a killed holder; and a runtime folder that is not safely the user's.
#include "TempFolder.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kerneltest::ScopedEnv;
using kerneltest::TempFolder;
namespace fs = std::filesystem;

// What CreateMutexA said: 0 failed, 1 made it, 2 it existed.
struct Opened {
    HANDLE handle;
    DWORD error;
};
Opened open(const char* name) {
    HANDLE handle = CreateMutexA(nullptr, FALSE, name);
    return {handle, GetLastError()};
}

class NamedMutex : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
        xdg.emplace("XDG_RUNTIME_DIR", runtime.path().c_str());
    }
    TempFolder runtime;
    std::optional<ScopedEnv> xdg;
};

TEST_F(NamedMutex, ExistsWhileAnyHandleIsOpen) {
    Opened first = open("Local\\MajLecteur /srv/windows");
    ASSERT_NE(first.handle, nullptr);
    EXPECT_EQ(first.error, ERROR_SUCCESS);
    Opened second = open("Local\\MajLecteur /srv/windows");
    ASSERT_NE(second.handle, nullptr);
    EXPECT_EQ(second.error, ERROR_ALREADY_EXISTS);
    // Another name is another object; the prefix is not part of the name.
    Opened other = open("MajLecteur /srv/windows2");
    EXPECT_EQ(other.error, ERROR_SUCCESS);
    EXPECT_EQ(open("Global\\MajLecteur /srv/windows2").error, ERROR_ALREADY_EXISTS);

    // The first handle closed, the second still keeps the object.
    EXPECT_TRUE(CloseHandle(first.handle));
    Opened third = open("MajLecteur /srv/windows");
    EXPECT_EQ(third.error, ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second.handle));
    EXPECT_TRUE(CloseHandle(third.handle));
    Opened again = open("MajLecteur /srv/windows");
    EXPECT_EQ(again.error, ERROR_SUCCESS);
    CloseHandle(again.handle);
    CloseHandle(other.handle);
}

TEST_F(NamedMutex, EndsWithAHolderThatIsKilled) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE held = CreateMutexA(nullptr, FALSE, "MajLecteur /srv/killed");
        const char verdict = held && GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
        (void)!::write(ready[1], &verdict, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char verdict = 0;
    ASSERT_EQ(::read(ready[0], &verdict, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(verdict, 'y');

    Opened whileHeld = open("MajLecteur /srv/killed");
    EXPECT_EQ(whileHeld.error, ERROR_ALREADY_EXISTS);
    CloseHandle(whileHeld.handle);

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    Opened afterKill = open("MajLecteur /srv/killed");
    EXPECT_EQ(afterKill.error, ERROR_SUCCESS) << "a killed holder must not keep the name";
    CloseHandle(afterKill.handle);
}

TEST_F(NamedMutex, RefusesBadNamesAndUnsafeFolders) {
    EXPECT_EQ(open("Local\\a\\b").handle, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(open(std::string(261, 'n').c_str()).handle, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    // A name with slashes, dots and spaces is one file of the folder, nothing more.
    Opened odd = open("../../x /y");
    ASSERT_NE(odd.handle, nullptr);
    EXPECT_FALSE(fs::exists(runtime / "x"));
    CloseHandle(odd.handle);

    // A link planted in place of the name's file is not followed.
    TempFolder elsewhere;
    fs::create_directories(runtime / "kernel-objects");
    fs::create_symlink(elsewhere / "target", runtime / "kernel-objects/mutex.planted");
    EXPECT_EQ(open("planted").handle, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(fs::exists(elsewhere / "target"));

    // A runtime folder others may write is not used.
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0777), 0);
    const std::string fallback = platform::userRuntimeFolder();
    EXPECT_NE(fallback, runtime.path());
    if (!fallback.empty()) {
        struct stat st {};
        ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
}

TEST(NoNameMutex, IsThisProcessesAlone) {
    Opened a = open(nullptr);
    Opened b = open(nullptr);
    EXPECT_EQ(a.error, ERROR_SUCCESS);
    EXPECT_EQ(b.error, ERROR_SUCCESS);
    EXPECT_NE(a.handle, b.handle);
    CloseHandle(a.handle);
    CloseHandle(b.handle);
}

} // namespace
