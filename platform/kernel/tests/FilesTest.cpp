/*
 * Exercises copying, deleting, folder creation and attribute queries on real files, each test
 * working in a TempFolder of its own. A failing call is checked by its return value and mostly by
 * GetLastError, and then by what is left on disk, because a failed copy must leave neither a
 * changed target nor a stray temporary file. Paths come with slashes, backslashes or both mixed.
 */
#include "kernel/Files.h"
#include "kernel/LastError.h"
#include "kernel/testing/KernelSeams.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using kerneltest::readFile;
using kerneltest::TempFolder;
using kerneltest::writeFile;

namespace {

// Gives the permission bits together with set-user, set-group and sticky. stat follows links, and
// a path it cannot read gives 0 because st starts zeroed.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Counts the direct entries, hidden names and dangling links included, but not the dot entries.
// The iterator throws if the folder cannot be opened.
std::size_t entriesIn(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

} // namespace

TEST(CopyFile, KeepsTheSourceModeAndTakesBackslashPaths) {
    TempFolder folder;
    writeFile(folder / "galsvw32.exe", "#!/bin/sh\n");
    ASSERT_EQ(chmod((folder / "galsvw32.exe").c_str(), 0755), 0);
    std::filesystem::create_directory(folder / "TMPSVTMP");
    std::string from = folder.path() + "\\galsvw32.exe";
    std::string to = folder.path() + "\\TMPSVTMP\\galsvw32.exe";
    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE));
    EXPECT_EQ(readFile(folder / "TMPSVTMP/galsvw32.exe"), "#!/bin/sh\n");
    EXPECT_EQ(modeOf(folder / "TMPSVTMP/galsvw32.exe"), 0755u);
}

// Writing through the link would put "new" into victim, so the copy has to put a file in the place
// of the link itself.
TEST(CopyFile, ReplacesASymbolicLinkAtTheTargetAndLeavesItsTargetAlone) {
    TempFolder folder;
    writeFile(folder / "source", "new");
    writeFile(folder / "victim", "precious");
    std::filesystem::create_symlink(folder / "victim", folder / "target");
    ASSERT_TRUE(CopyFileA((folder / "source").c_str(), (folder / "target").c_str(), FALSE));
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "target"));
    EXPECT_EQ(readFile(folder / "target"), "new");
    EXPECT_EQ(readFile(folder / "victim"), "precious");
}

TEST(CopyFile, FailuresLeaveTheTargetAsItWas) {
    // Each row sets up one reason to fail. The dangling link row shows that a link counts as
    // existing even though the file it names does not.
    struct Case {
        const char* name;
        bool sourceThere;
        bool failIfExists;
        bool diskFull;
        bool danglingLink;
        DWORD error;
    } cases[] = {
        {"fail if exists", true, true, false, false, ERROR_FILE_EXISTS},
        {"fail if exists, dangling link", true, true, false, true, ERROR_FILE_EXISTS},
        {"missing source", false, false, false, false, ERROR_FILE_NOT_FOUND},
        {"full disk", true, false, true, false, ERROR_DISK_FULL},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        std::string source = folder / "source";
        std::string target = folder / "target";
        if (c.sourceThere)
            writeFile(source, std::string(100000, 'n'));
        if (c.danglingLink)
            std::filesystem::create_symlink(folder / "nowhere", target);
        else
            writeFile(target, "old");
        // Declared inside the loop so that the fault of the full disk row ends with that round and
        // does not reach another case.
        std::optional<platform::ScopedWriteFault> full;
        if (c.diskFull)
            full.emplace(ENOSPC, 70000, "target");
        // Cleared first, so that a code left by the row before cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(CopyFileA(source.c_str(), target.c_str(), c.failIfExists)) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        // Reading the target would follow the link to a file that is not there, so this case
        // checks that the link itself is still in place.
        if (c.danglingLink)
            EXPECT_TRUE(std::filesystem::is_symlink(target)) << c.name;
        else
            EXPECT_EQ(readFile(target), "old") << c.name;
        // Source and target make 2 entries, and a row without a source leaves only the target, 1.
        // A leftover temporary file would raise the count by one.
        EXPECT_EQ(entriesIn(folder.path()), c.sourceThere ? 2u : 1u)
            << c.name << ": no temporary file is left";
    }

    TempFolder folder;
    writeFile(folder / "source", "x");
    writeFile(folder / "target", "old");
    std::filesystem::create_directory(folder / "unreadable");
    EXPECT_FALSE(CopyFileA((folder / "unreadable").c_str(), (folder / "target").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "a folder is no file to copy";
    EXPECT_EQ(readFile(folder / "target"), "old");
    SetLastError(0);
    // Here the folder of the source is missing, which gives ERROR_PATH_NOT_FOUND. A missing file
    // in a folder that exists gave ERROR_FILE_NOT_FOUND in the table above.
    EXPECT_FALSE(CopyFileA((folder / "nofolder/source").c_str(), (folder / "t").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(CopyFileA((folder / "source").c_str(), (folder / "new").c_str(), TRUE))
        << "nothing there yet";
}

TEST(Folders, CreateRemoveAndDeleteGiveThePlatformsResults) {
    TempFolder folder;
    std::string dir = folder.path() + "\\TMPSVTMP";
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    EXPECT_EQ(GetFileAttributesA(dir.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(CreateDirectoryA(dir.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last part of a path is created: "a" does not exist, so "a/b" fails instead of
    // making both.
    EXPECT_FALSE(CreateDirectoryA((folder / "a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    writeFile(folder / "TMPSVTMP/galss.ini", "x");
    EXPECT_FALSE(RemoveDirectoryA((dir + "\\").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(GetFileAttributesA((dir + "\\galss.ini").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFileA((dir + "\\galss.ini").c_str()));
    EXPECT_FALSE(DeleteFileA((dir + "\\galss.ini").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA((dir + "\\galss.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    // DeleteFileA refuses a folder even when it is empty, as this one is by now. The
    // RemoveDirectoryA call that follows shows that the folder survived.
    EXPECT_FALSE(DeleteFileA(dir.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(RemoveDirectoryA((dir + "\\").c_str())) << "a trailing separator is fine";
    EXPECT_EQ(GetFileAttributesA(dir.c_str()), INVALID_FILE_ATTRIBUTES);

    writeFile(folder / "kept", "kept");
    std::filesystem::create_symlink(folder / "kept", folder / "link");
    EXPECT_TRUE(DeleteFileA((folder / "link").c_str()));
    EXPECT_EQ(readFile(folder / "kept"), "kept") << "deleting a link leaves its target";
}
