/*
 * Drives WritePrivateProfileStringA and GetPrivateProfileStringA against real files in temporary
 * folders. A table of before and after texts pins down what a write may change, byte for byte.
 * Further tests cover how file names resolve, refused and failed writes, file mode and symbolic
 * links, the reader's values and lists, and temporary files left by a writer. Where directory
 * entries are counted the folder must start out fresh, since a stray file would change the count.
 */
#include "kernel/Profile.h"
#include "kernel/LastError.h"
#include "kernel/testing/KernelSeams.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

using kerneltest::readFile;
using kerneltest::TempFolder;
using kerneltest::writeFile;

namespace {

// One write and the exact bytes expected after it. A null value asks for the key to be deleted, a
// null key for the whole section. The optionals keep "no file" apart from an empty file, as
// readFile does.
struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nothing: no file
    const char* section;
    const char* key;
    const char* value;
    std::optional<std::string> after; // nothing: still no file
};

// Line ends and blanks are part of the expectation. In "  k = 1" set to 2, the text up to and
// including the equals sign stays and the rest of the line is replaced, giving "  k =2" without
// the blank after the sign.
const WriteCase kWriteCases[] = {
    {"new file", std::nullopt, "CANAL1", "Index", "3", "[CANAL1]\r\nIndex=3\r\n"},
    {"new section at the end", "[A]\r\nx=1\r\n", "CANAL1", "Index", "3",
     "[A]\r\nx=1\r\n[CANAL1]\r\nIndex=3\r\n"},
    {"key replaced where it stands", "[CANAL1]\r\nIndex=1\r\nCaracteristiques=9600,1,8,0,0\r\n[B]\r\n",
     "CANAL1", "Index", "5", "[CANAL1]\r\nIndex=5\r\nCaracteristiques=9600,1,8,0,0\r\n[B]\r\n"},
    {"section and key match without regard to case", "[canal1]\r\nINDEX=1\r\n", "CANAL1", "Index", "2",
     "[canal1]\r\nINDEX=2\r\n"},
    {"blanks around the key are kept", "[S]\r\n  k = 1\r\n", "S", "K", "2", "[S]\r\n  k =2\r\n"},
    {"value with spaces", "[S]\r\n", "S", "k", "a b  c", "[S]\r\nk=a b  c\r\n"},
    {"empty value", "[S]\r\nk=1\r\n", "S", "k", "", "[S]\r\nk=\r\n"},
    {"missing key goes after the section's last line", "[S]\r\nk=1\r\n\r\n[T]\r\nt=1\r\n", "S", "n", "2",
     "[S]\r\nk=1\r\nn=2\r\n\r\n[T]\r\nt=1\r\n"},
    {"NULL value deletes the key", "[S]\r\na=1\r\nb=2\r\n", "s", "A", nullptr, "[S]\r\nb=2\r\n"},
    {"NULL value for a missing key changes nothing", "[S]\r\na=1", "S", "z", nullptr, "[S]\r\na=1"},
    {"NULL key deletes the section", "[A]\r\na=1\r\n\r\n[S]\r\nb=2\r\n; c\r\n[C]\r\nc=3\r\n", "S", nullptr,
     nullptr, "[A]\r\na=1\r\n\r\n[C]\r\nc=3\r\n"},
    {"deleting from no file creates none", std::nullopt, "S", nullptr, nullptr, std::nullopt},
    {"comments and unknown lines kept", "; head\r\n[S]\r\n; note=x\r\njunk line\r\nk=1\r\n\r\n[T]\r\n", "S",
     "new", "v", "; head\r\n[S]\r\n; note=x\r\njunk line\r\nk=1\r\nnew=v\r\n\r\n[T]\r\n"},
    {"a comment is never taken for a key", "[S]\r\n;k=1\r\n", "S", ";k", "2", "[S]\r\n;k=1\r\n;k=2\r\n"},
    {"LF file gets LF lines", "[S]\nk=1\n", "S", "n", "2", "[S]\nk=1\nn=2\n"},
    {"LF file gets an LF section", "[S]\nk=1\n", "T", "n", "2", "[S]\nk=1\n[T]\nn=2\n"},
    {"mixed line ends kept", "[S]\nk=1\r\n[T]\r\n", "S", "k", "2", "[S]\nk=2\r\n[T]\r\n"},
    {"no final line end: key added", "[S]\r\nk=1", "S", "n", "2", "[S]\r\nk=1\r\nn=2\r\n"},
    {"no final line end: key replaced", "[S]\r\nk=1", "S", "k", "9", "[S]\r\nk=9"},
    {"no final line end: section added", "[S]\r\nk=1", "T", "n", "2", "[S]\r\nk=1\r\n[T]\r\nn=2\r\n"},
    {"bytes before the first section are not a section", "\xEF\xBB\xBFk=1\r\n[S]\r\n", "S", "k", "2",
     "\xEF\xBB\xBFk=1\r\n[S]\r\nk=2\r\n"},
    {"duplicate sections: the first is changed", "[S]\r\na=1\r\n[S]\r\na=2\r\n", "S", "a", "3",
     "[S]\r\na=3\r\n[S]\r\na=2\r\n"},
    {"duplicate sections: a new key joins the first", "[S]\r\na=1\r\n[S]\r\na=2\r\n", "S", "b", "4",
     "[S]\r\na=1\r\nb=4\r\n[S]\r\na=2\r\n"},
    {"empty section gets the key after its header", "[S]\r\n\r\n[T]\r\n", "S", "k", "1",
     "[S]\r\nk=1\r\n\r\n[T]\r\n"},
};

} // namespace

TEST(Profile, WriterChangesOnlyWhatItIsAskedTo) {
    for (const auto& c : kWriteCases) {
        // Made anew for each row, so a row without a starting file really starts without one.
        TempFolder folder;
        std::string path = folder / "galss.ini";
        if (c.before)
            writeFile(path, *c.before);
        // Deleting something that isn't there counts as success too: the rows for a missing key
        // and a missing file also expect TRUE.
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str())) << c.name;
        EXPECT_EQ(readFile(path), c.after) << c.name;
        // A temporary file left beside the result would make this 2 instead of 1, or 1 instead of
        // 0 where no file is expected.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), c.after ? 1 : 0)
            << c.name << ": nothing else is left in the folder";
    }
}

TEST(Profile, BareNameResolvesInTheWindowsDirectoryAndBackslashesAreSeparators) {
    TempFolder windir;
    // Declared after the folder, so WINDIR is put back before the folder it points to is removed.
    kerneltest::ScopedEnv env("WINDIR", windir.path().c_str());
    ASSERT_TRUE(WritePrivateProfileStringA("CANAL1", "Index", "4", "galss.ini"));
    EXPECT_EQ(readFile(windir / "galss.ini"), "[CANAL1]\r\nIndex=4\r\n");

    // A backslash is an ordinary character in a Linux file name, so this finds the file written
    // above only if the reader turns it into a separator.
    std::string windowsStyle = windir.path() + "\\galss.ini";
    char value[16];
    EXPECT_EQ(GetPrivateProfileStringA("canal1", "INDEX", "", value, sizeof value, windowsStyle.c_str()), 1u);
    EXPECT_STREQ(value, "4");
}

TEST(Profile, RefusedWritesLeaveTheFileAsItWas) {
    TempFolder folder;
    std::string path = folder / "galss.ini";
    const std::string before = "[S]\r\nk=1\r\n";
    writeFile(path, before);
    // Inputs that would break the file's structure if written as they stand: a line break in the
    // value would start a new line reading "[T]", a bracket would end the section header early,
    // and an equals sign would end the key early.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"S", "k", "1\r\n[T]"}, {"S", "k\nx", "1"}, {"S]", "k", "1"}, {"S", "k=", "1"}, {nullptr, "k", "1"}};
    for (const auto& c : refused) {
        // Cleared for each case, so an error left by the previous one cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    {
        // The write now fails part of the way with ENOSPC, which has to reach the caller as
        // ERROR_DISK_FULL. The block ends the fault before the file is looked at again.
        platform::ScopedWriteFault full(ENOSPC, 4);
        EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "a much longer value", path.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(Profile, WriteKeepsTheFileModeAndReplacesASymbolicLink) {
    TempFolder folder;
    std::string path = folder / "galss.ini";
    writeFile(path, "[S]\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "1", path.c_str()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permission bits to compare with 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    std::string elsewhere = folder / "elsewhere.ini";
    std::string link = folder / "link.ini";
    writeFile(elsewhere, "[S]\r\nk=1\r\n");
    std::filesystem::create_symlink(elsewhere, link);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "2", link.c_str()));
    // Needed beside the content check: reading through a link that had survived would show k=2 as
    // well, if the write had gone to its target.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(link), "[S]\r\nk=2\r\n");
    EXPECT_EQ(readFile(elsewhere), "[S]\r\nk=1\r\n");
}

TEST(Profile, ReaderGivesValuesDefaultsAndLists) {
    TempFolder folder;
    std::string path = folder / "p.ini";
    writeFile(path, "top=0\r\n[S]\r\n  k =  spaced value  \r\nq=\"quoted \"\r\nempty=\r\n[T]\nt=1\n");
    // The result is the number of characters without the last null. "spaced value" gives 12; with
    // room for 7 it is cut to "spaced" and gives 6. A list ends in an extra null that isn't
    // counted: k, q and empty with a null each make 10, in 11 bytes. With room for 4, the section
    // list keeps "S" and gives 2.
    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        DWORD size;
        // Lists are built with an explicit length, because a plain literal would stop at its first
        // null.
        std::string expected;
        DWORD result;
    } cases[] = {
        {"s", "K", "d", 64, "spaced value", 12},
        {"S", "q", "d", 64, "quoted ", 7},
        {"S", "empty", "d", 64, "", 0},
        {"S", "missing", "fallback  ", 64, "fallback", 8},
        {"S", "missing", nullptr, 64, "", 0},
        {"none", "top", "d", 64, "d", 1},
        {"S", "k", "d", 7, "spaced", 6},
        {"T", "t", "d", 64, "1", 1},
        {"S", nullptr, "d", 64, std::string("k\0q\0empty\0\0", 11), 10},
        {nullptr, nullptr, "d", 64, std::string("S\0T\0\0", 5), 4},
        {nullptr, nullptr, "d", 4, std::string("S\0\0\0", 4), 2},
    };
    for (const auto& c : cases) {
        // The filler makes a missing terminator visible.
        std::string buffer(c.size, '#');
        DWORD n = GetPrivateProfileStringA(c.section, c.key, c.fallback, buffer.data(), c.size, path.c_str());
        EXPECT_EQ(n, c.result) << (c.key ? c.key : "(list)");
        // Single values are written above without their terminator, so one more byte is compared
        // for them; lists already spell out their nulls.
        std::size_t shown = c.expected.size() + (c.key && c.section ? 1 : 0);
        EXPECT_EQ(buffer.substr(0, shown), c.expected + (c.key && c.section ? std::string(1, '\0') : ""))
            << (c.key ? c.key : "(list)");
    }

    char value[8] = "xxxxxxx";
    std::string missing = folder / "missing.ini";
    EXPECT_EQ(GetPrivateProfileStringA("S", "k", "def", value, sizeof value, missing.c_str()), 3u);
    EXPECT_STREQ(value, "def");
    // The default is delivered and the error is set as well, so a caller can tell a missing file
    // from a missing key.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Profile, LeftoverOfAKilledWriterIsRemovedAndAFreshOneKept) {
    TempFolder folder;
    const std::string path = folder / "galss.ini";
    const std::string leftover = folder / ".galss.ini.tmp3.18";
    const std::string fresh = folder / ".galss.ini.tmp4.1";
    writeFile(leftover, "[CAN");
    writeFile(fresh, "[CAN");
    // Sets the modification time a minute back and leaves the access time alone. The fresh file
    // has the same contents and the same style of name but keeps its recent time.
    struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), old, 0), 0);
    // The cleanup happens as part of an ordinary write to the file the leftover was named after.
    ASSERT_TRUE(WritePrivateProfileStringA("CANAL1", "Index", "3", path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_EQ(readFile(path), "[CANAL1]\r\nIndex=3\r\n");
}
